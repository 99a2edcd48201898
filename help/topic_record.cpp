/*
 * Converts topic records between 32 little-endian bytes and the struct field by field, so host
 * byte order and struct padding don't matter, and matches name prefixes ignoring ASCII case.
 */
#include "help/topic_record.h"

#include <cstring>

namespace guida {

namespace {

int16_t Int16At(const uint8_t* p) {
  // The joined bytes narrow to a signed value: FF FF gives -1, the default of `next`.
  return static_cast<int16_t>(p[0] | p[1] << 8);
}

void PutInt16(int16_t value, uint8_t* p) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool NameBeginsWith(const char* topicName, const char* prefix) {
  // A name shorter than the prefix fails at its terminator, so it isn't read further; an empty
  // prefix matches.
  for (; *prefix; ++prefix, ++topicName) {
    if (Upper(*prefix) != Upper(*topicName)) return false;
  }
  return true;
}

TopicRecord DecodeTopicRecord(const uint8_t* bytes) {
  TopicRecord topic;
  std::memcpy(topic.name, bytes, kTopicNameSize);
  topic.offset = static_cast<uint32_t>(bytes[22]) | static_cast<uint32_t>(bytes[23]) << 8 |
                 static_cast<uint32_t>(bytes[24]) << 16 | static_cast<uint32_t>(bytes[25]) << 24;
  topic.column = Int16At(bytes + 26);
  topic.row = Int16At(bytes + 28);
  topic.next = Int16At(bytes + 30);
  return topic;
}

void EncodeTopicRecord(const TopicRecord& topic, uint8_t* bytes) {
  std::memcpy(bytes, topic.name, kTopicNameSize);
  // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[22 + i] = static_cast<uint8_t>(topic.offset >> (8 * i));
  PutInt16(topic.column, bytes + 26);
  PutInt16(topic.row, bytes + 28);
  PutInt16(topic.next, bytes + 30);
}

}  // namespace guida
