#pragma once

// A medium held in memory, for tests: its bytes open to the test, writable or write-protected,
// grown where a container in it asks for room, with its writes and flushes counted.

#include <cstdint>
#include <string>

#include "platform/fat/byte_store.h"

namespace dos {

/// The bytes of a disk or of a container file, in memory.
class MemoryStore : public ByteStore {
 public:
  explicit MemoryStore(std::string bytes, bool readOnly = false)
      : bytes_(std::move(bytes)), readOnly_(readOnly) {}

  [[nodiscard]] int Read(uint64_t offset, void* buffer, size_t count) const override;
  [[nodiscard]] int Write(uint64_t offset, const void* buffer, size_t count) override;
  [[nodiscard]] int Flush() override { return ++flushes_, 0; }
  uint64_t size() const override { return bytes_.size(); }
  bool readOnly() const override { return readOnly_; }
  [[nodiscard]] int Extend(uint64_t bytes) override;
  [[nodiscard]] int Lend() override { return 0; }
  [[nodiscard]] int Reclaim() override { return 0; }

  const std::string& bytes() const { return bytes_; }
  size_t writes() const { return writes_; }
  size_t flushes() const { return flushes_; }

 private:
  std::string bytes_;
  bool readOnly_;
  size_t writes_ = 0;
  size_t flushes_ = 0;
};

}  // namespace dos
