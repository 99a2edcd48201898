/*
 * Appends a record to the log for each write or flush the wrapped medium accepts, and pushes it
 * out before returning. A log that cannot be flushed is reported as a write fault, although the
 * medium already holds the data.
 */
#include "platform/fat/recording_store.h"

#ifdef TESSARY_FAULT_HOOKS

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/services/dos_error.h"

namespace dos {

namespace {

void PutNumber(std::FILE* log, uint64_t value, int bytes) {
  // Lowest byte first: 0x0102 in 4 bytes goes out as 02 01 00 00.
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>(value >> (8 * i) & 0xFF), log);
}

}  // namespace

RecordingStore::~RecordingStore() {
  std::fclose(log_);
}

int RecordingStore::Write(uint64_t offset, const void* buffer, size_t count) {
  if (int error = inner_->Write(offset, buffer, count)) return error;
  std::fputc('W', log_);
  PutNumber(log_, offset, 8);
  PutNumber(log_, count, 4);
  std::fwrite(buffer, 1, count, log_);
  // A kill right after this write must find it in the log.
  return std::fflush(log_) == 0 ? 0 : kErrorWriteFault;
}

int RecordingStore::Flush() {
  if (int error = inner_->Flush()) return error;
  std::fputc('B', log_);
  return std::fflush(log_) == 0 ? 0 : kErrorWriteFault;
}

std::unique_ptr<ByteStore> RecordWhenAsked(std::unique_ptr<ByteStore> store, std::string& problem) {
  const char* path = std::getenv("TESSARY_RECORD");
  if (!path || !*path) return store;
  // Append mode keeps earlier records, so stores opened one after another can share a log.
  std::FILE* log = std::fopen(path, "ab");
  if (!log) {
    problem = std::string("cannot open the record ") + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<RecordingStore>(std::move(store), log);
}

}  // namespace dos

#endif
