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
  return index >= 0 && index < help.topic_count;
}

// Every record needs a terminated name and an offset inside the text, and the list must be a
// chain through the table that meets no topic twice; otherwise the viewer could read past a
// name or the text, or follow a looping list for ever.
bool TableSound(const HelpFile& help) {
  for (int t = 0; t < help.topic_count; ++t) {
    const TopicRecord& topic = help.topics[t];
    if (!std::memchr(topic.name, 0, kTopicNameSize)) return false;
    if (topic.offset >= help.text_length) return false;
    if (topic.next != -1 && !IndexValid(help, topic.next)) return false;
  }
  if (help.first_topic != -1 && !IndexValid(help, help.first_topic)) return false;
  bool seen[kTopicCapacity] = {};
  for (int t = help.first_topic; t >= 0; t = help.topics[t].next) {
    if (seen[t]) return false;
    seen[t] = true;
  }
  return true;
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
  uint8_t header[4] = {};
  ReadUnchecked(file, header, 2);
  ReadUnchecked(file, header + 2, 2);
  help.topic_count = static_cast<int16_t>(dos::LoadLe16(header));
  help.first_topic = static_cast<int16_t>(dos::LoadLe16(header + 2));
  if (help.topic_count < 0 || help.topic_count > kTopicCapacity) {
    CloseReadFile(file);
    RefuseDamaged(path);
  }
  uint8_t records[kTopicCapacity * kTopicRecordSize] = {};
  ReadUnchecked(file, records, static_cast<size_t>(kTopicRecordSize) * help.topic_count);
  for (int t = 0; t < help.topic_count; ++t) {
    help.topics[t] = DecodeTopicRecord(records + t * kTopicRecordSize);
  }

  int64_t textLength = static_cast<int64_t>(length) - (4 + kTopicRecordSize * help.topic_count);
  if (textLength <= 0 || textLength > UINT32_MAX) {
    CloseReadFile(file);
    RefuseMemory();
  }
  help.text_length = static_cast<uint32_t>(textLength);
  // The text is held in the program's free memory, which may be smaller than the heap.
  if (help.text_length > dos::LargestFreeBlock()) {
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
    help.help_text = mapped + (length - help.text_length);
    CloseReadFile(file);
    return;
  }
  help.text_buffer.reset(new (std::nothrow) uint8_t[help.text_length]);
  if (!help.text_buffer) {
    CloseReadFile(file);
    RefuseMemory();
  }
  help.help_text = help.text_buffer.get();
  ReadHelpText(file, help.text_buffer.get(), help.text_length, path);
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
  for (int t = help.first_topic; t >= 0; t = help.topics[t].next) {
    if (NameBeginsWith(help.topics[t].name, name)) return help.topics[t].offset;
  }
  return std::nullopt;
}

}  // namespace guida
