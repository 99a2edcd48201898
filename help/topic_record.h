#pragma once

// One 32-byte topic record of a help file (little-endian): name[22], offset uint32, column
// int16, row int16, next int16.

#include <cstdint>

namespace guida {

inline constexpr int kTopicCapacity = 100;
inline constexpr int kTopicRecordSize = 32;
inline constexpr int kTopicNameSize = 22;  // 21 characters and the terminator

/// A named entry point into the text; `column` and `row` are set by the topic list.
struct TopicRecord {
  char name[kTopicNameSize] = {};
  uint32_t offset = 0;
  int16_t column = 0;
  int16_t row = 0;
  int16_t next = -1;
};

/// True when `topicName` begins with `prefix`, letters a-z equal to A-Z.
[[nodiscard]] bool NameBeginsWith(const char* topicName, const char* prefix);

/// Decodes one 32-byte topic record.
TopicRecord DecodeTopicRecord(const uint8_t* bytes);

/// Encodes one topic record into 32 bytes.
void EncodeTopicRecord(const TopicRecord& topic, uint8_t* bytes);

}  // namespace guida
