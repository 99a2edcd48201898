#pragma once

// The help file: one text with a table of named topics that point into it, loaded whole.
//
// Layout (little-endian): topicCount (int16), firstTopic (int16), topicCount records of 32
// bytes (name[22], offset uint32, column int16, row int16, next int16), then the text.

#include <cstdint>
#include <memory>
#include <optional>

#include "help/topic_record.h"
#include "platform/services/dos.h"

namespace guida {

/// The most that one read call moves.
inline constexpr size_t kLargestRead = 65520;

/// The loaded help file.
struct HelpFile {
  int16_t topicCount = 0;
  int16_t firstTopic = -1;
  TopicRecord topics[kTopicCapacity];
  const uint8_t* helpText = nullptr;  // mapped from the file, or held in textBuffer
  std::unique_ptr<uint8_t[]> textBuffer;
  uint32_t textLength = 0;
};

/// Loads the help file at the DOS path `path` into `help`; ends the program with exit code 4
/// when it cannot be opened, has no text, cannot be held, or has a damaged topic table. A read
/// error is reported and loading returns with the unread rest of the text blank.
void LoadHelpFile(const char* path, HelpFile& help);

/// Reads `length` bytes of text from `file` into `destination` in reads of at most 65,520
/// bytes; a failed or empty read is reported for `path` and ends the reading.
void ReadHelpText(dos::Handle file, uint8_t* destination, uint32_t length, const char* path);

/// The offset of the first topic in list order whose name begins with `name` (letters
/// compared without case), or nothing.
[[nodiscard]] std::optional<uint32_t> FindTopic(const HelpFile& help, const char* name);

}  // namespace guida
