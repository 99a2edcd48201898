#include "help/help_file.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/process/process.h"
#include "platform/services/byte_order.h"
#include "platform/services/dos_error.h"

namespace guida {

namespace {

// Reads up to `count` bytes; how many arrived is not looked at, as for a short header the
// length check that follows decides.
void ReadUnchecked(dos::Handle file, void* buffer, size_t count) {
  size_t done = 0;
  (void)dos::ReadFile(file, buffer, count, done);
}

// The file is only read: closing it has nothing to write out, so its status changes nothing.
void CloseReadFile(dos::Handle file) {
  (void)dos::CloseFile(file);
}

[[noreturn]] void RefuseDamaged(const char* path) {
  std::fprintf(stderr, "GUIDA: %s is not a valid help file\n", path);
  dos::EndProgram(4);
}

[[noreturn]] void RefuseMemory() {
  std::fputs("Insufficient memory\n", stderr);
  dos::EndProgram(4);
}

bool IndexValid(const HelpFile& help, int index) {
  return index >= 0 && index < help.topicCount;
}

// Every record needs a terminated name and an offset inside the text, and the list must be a
// chain through the table that meets no topic twice; otherwise the viewer could read past a
// name or the text, or follow a looping list for ever.
bool TableSound(const HelpFile& help) {
  for (int t = 0; t < help.topicCount; ++t) {
    const TopicRecord& topic = help.topics[t];
    if (!std::memchr(topic.name, 0, kTopicNameSize)) return false;
    if (topic.offset >= help.textLength) return false;
    if (topic.next != -1 && !IndexValid(help, topic.next)) return false;
  }
  if (help.firstTopic != -1 && !IndexValid(help, help.firstTopic)) return false;
  bool seen[kTopicCapacity] = {};
  for (int t = help.firstTopic; t >= 0; t = help.topics[t].next) {
    if (seen[t]) return false;
    seen[t] = true;
  }
  return true;
}

/// Reads the header and the topic records into `help`; a topic count out of range ends the
/// program as a damaged file.
void ReadTopicTable(dos::Handle file, const char* path, HelpFile& help) {
  uint8_t header[4] = {};
  ReadUnchecked(file, header, 2);
  ReadUnchecked(file, header + 2, 2);
  help.topicCount = static_cast<int16_t>(dos::LoadLe16(header));
  help.firstTopic = static_cast<int16_t>(dos::LoadLe16(header + 2));
  if (help.topicCount < 0 || help.topicCount > kTopicCapacity) {
    CloseReadFile(file);
    RefuseDamaged(path);
  }
  uint8_t records[kTopicCapacity * kTopicRecordSize] = {};
  ReadUnchecked(file, records, static_cast<size_t>(kTopicRecordSize) * help.topicCount);
  for (int t = 0; t < help.topicCount; ++t) {
    help.topics[t] = DecodeTopicRecord(records + t * kTopicRecordSize);
  }
}

}  // namespace

void LoadHelpFile(const char* path, HelpFile& help) {
  dos::Handle file;
  if (dos::OpenFile(path, dos::Access::kRead, file) != 0) {
    std::fprintf(stderr, "GUIDA: Can't read GUIDA file %s\n", path);
    dos::ReportSystemError(path, dos::DosError());
    std::fputs("GUIDA is not properly installed.\n", stderr);
    dos::EndProgram(4);
  }
  uint64_t length = 0;
  // A length that cannot be known stays 0, which the text-length check refuses.
  (void)dos::FileLength(file, length);
  ReadTopicTable(file, path, help);
  int64_t textLength = static_cast<int64_t>(length) - (4 + kTopicRecordSize * help.topicCount);
  if (textLength <= 0 || textLength > UINT32_MAX) {
    CloseReadFile(file);
    RefuseMemory();
  }
  help.textLength = static_cast<uint32_t>(textLength);
  // The text is held in the program's free memory, which may be smaller than the heap.
  if (help.textLength > dos::LargestFreeBlock()) {
    CloseReadFile(file);
    RefuseMemory();
  }
  if (!TableSound(help)) {
    CloseReadFile(file);
    RefuseDamaged(path);
  }
  // Mapped, the first page shows without waiting for the rest of the text to be read.
  const uint8_t* mapped = nullptr;
  if (dos::MapFile(file, length, mapped) == 0) {
    help.helpText = mapped + (length - help.textLength);
    CloseReadFile(file);
    return;
  }
  help.textBuffer.reset(new (std::nothrow) uint8_t[help.textLength]);
  if (!help.textBuffer) {
    CloseReadFile(file);
    RefuseMemory();
  }
  help.helpText = help.textBuffer.get();
  ReadHelpText(file, help.textBuffer.get(), help.textLength, path);
  CloseReadFile(file);
}

void ReadHelpText(dos::Handle file, uint8_t* destination, uint32_t length, const char* path) {
  uint32_t remaining = length;
  size_t last = kLargestRead;
  bool atEnd = false;
  while (remaining != 0 && last == kLargestRead) {
    if (dos::FileAtEnd(file, atEnd) == 0 && atEnd) break;
    size_t n = remaining < kLargestRead ? remaining : kLargestRead;
    size_t done = 0;
    bool failed = dos::ReadFile(file, destination, n, done) != 0;
    if (failed || done == 0) {
      std::fputs("Read error on ", stderr);
      dos::ReportSystemError(path, failed ? dos::DosError() : dos::kErrorReadFault);
      break;
    }
    destination += done;
    remaining -= static_cast<uint32_t>(done);
    last = done;
  }
  std::memset(destination, ' ', remaining);
}

std::optional<uint32_t> FindTopic(const HelpFile& help, const char* name) {
  for (int t = help.firstTopic; t >= 0; t = help.topics[t].next) {
    if (NameBeginsWith(help.topics[t].name, name)) return help.topics[t].offset;
  }
  return std::nullopt;
}

}  // namespace guida
