/*
 * Translates topic records between their 32 little-endian bytes and the struct, field by field at
 * fixed offsets that must agree in both directions, and tests whether a name begins with a prefix.
 */
#include "help/topic_record.h"

#include <cstring>

#include "platform/services/byte_order.h"

namespace guida {

namespace {

int16_t Int16At(const uint8_t* p) {
  return static_cast<int16_t>(dos::LoadLe16(p));
}

void PutInt16(int16_t value, uint8_t* p) {
  dos::StoreLe16(p, static_cast<uint16_t>(value));
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool NameBeginsWith(const char* topicName, const char* prefix) {
  // An empty prefix matches every name. When the name is the shorter one, its terminator differs
  // from the prefix character, so the loop ends before reading past it.
  for (; *prefix; ++prefix, ++topicName) {
    if (Upper(*prefix) != Upper(*topicName)) return false;
  }
  return true;
}

TopicRecord DecodeTopicRecord(const uint8_t* bytes) {
  TopicRecord topic;
  std::memcpy(topic.name, bytes, kTopicNameSize);
  topic.offset = dos::LoadLe32(bytes + 22);
  topic.column = Int16At(bytes + 26);
  topic.row = Int16At(bytes + 28);
  topic.next = Int16At(bytes + 30);
  return topic;
}

void EncodeTopicRecord(const TopicRecord& topic, uint8_t* bytes) {
  std::memcpy(bytes, topic.name, kTopicNameSize);
  dos::StoreLe32(bytes + 22, topic.offset);
  PutInt16(topic.column, bytes + 26);
  PutInt16(topic.row, bytes + 28);
  PutInt16(topic.next, bytes + 30);
}

}  // namespace guida
