#pragma once

// A fixed VHD: the raw disk followed by a 512-byte footer, which is no sector of the disk:
// never read as one, never written.

#include <memory>
#include <utility>

#include "platform/fat/byte_store.h"
#include "platform/fat/vhd_format.h"

namespace dos {

/// The disk of a fixed VHD, over the store of its whole file.
class FixedVhdStore : public ByteStore {
 public:
  explicit FixedVhdStore(std::unique_ptr<ByteStore> file) : file_(std::move(file)) {}

  [[nodiscard]] int Read(uint64_t offset, void* buffer, size_t count) const override;
  [[nodiscard]] int Write(uint64_t offset, const void* buffer, size_t count) override;
  [[nodiscard]] int Flush() override { return file_->Flush(); }
  uint64_t size() const override;
  bool readOnly() const override { return file_->readOnly(); }
  uint32_t sectorSize() const override { return file_->sectorSize(); }
  [[nodiscard]] int Lend() override { return file_->Lend(); }
  [[nodiscard]] int Reclaim() override { return file_->Reclaim(); }

 private:
  std::unique_ptr<ByteStore> file_;
};

}  // namespace dos
