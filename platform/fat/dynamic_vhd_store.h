#pragma once

// A dynamic VHD: the disk in blocks (2 MiB as a rule) that the file holds only once something
// is written into them, found through the block allocation table; a block not in the table
// reads as zeros. Each block is its sector bitmap (a sector whose bit is clear reads as zeros)
// and its data.
//
// The first write into a block allocates it at the end of the file, so that an interruption
// leaves the disk as it was before the write or with the write whole, and the file always
// ending in its footer: the footer goes to the new end of the file first; after a barrier the
// block's data (zeros where the write leaves it) and its bitmap, all bits set, over the old
// footer; after another barrier the table entry. A killed run can so leave at most one block
// that the table does not name, which the next allocation reuses. The footer's copy at offset 0
// never changes, as nothing in a footer depends on the file's size. A write into a block's
// sectors whose bits are clear writes the sectors, then, after a barrier, their bits. The
// barriers are flushes of the file: waits under `sync` and on devices, nothing otherwise.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fat/byte_store.h"
#include "platform/fat/host_medium.h"

namespace dos {

/// The disk of a dynamic VHD, over the store of its whole file.
class DynamicVhdStore : public ByteStore {
 public:
  /// Reads the footer (its copy at offset 0, else the one at the end), the dynamic header and
  /// the table of `file`. The stores of one process on one `medium` share what they know of its
  /// blocks. Nullptr with a one-line reason in `problem` where the file is damaged.
  static std::unique_ptr<DynamicVhdStore> Open(std::unique_ptr<ByteStore> file,
                                               std::optional<MediumId> medium,
                                               std::string& problem);
  ~DynamicVhdStore() override;

  [[nodiscard]] int Read(uint64_t offset, void* buffer, size_t count) const override;
  [[nodiscard]] int Write(uint64_t offset, const void* buffer, size_t count) override;
  [[nodiscard]] int Flush() override { return file_->Flush(); }
  uint64_t size() const override;
  bool readOnly() const override { return file_->readOnly(); }
  [[nodiscard]] int Lend() override { return file_->Lend(); }
  /// Takes the file back and reads its table again: the program it was lent to may have
  /// written it.
  [[nodiscard]] int Reclaim() override;

  struct Disk;

 private:
  DynamicVhdStore(std::unique_ptr<ByteStore> file, std::shared_ptr<Disk> disk);
  [[nodiscard]] int ReadInBlock(uint32_t block, uint32_t at, uint8_t* buffer, size_t count) const;
  [[nodiscard]] int WriteInBlock(uint32_t block, uint32_t at, const uint8_t* bytes, size_t count);
  [[nodiscard]] int Allocate(uint32_t block, uint32_t at, const uint8_t* bytes, size_t count);
  /// The bitmap of the allocated `block`, read once.
  [[nodiscard]] int Bitmap(uint32_t block, std::vector<uint8_t>*& bitmap) const;

  std::unique_ptr<ByteStore> file_;
  std::shared_ptr<Disk> disk_;
};

}  // namespace dos
