#pragma once

// Where a FAT volume's sectors are kept: a medium read and written at byte offsets, which
// the volume confines to its own window. The media are an image file, a block device, the
// disk inside a VHD file and, for tests, memory; a store may wrap another one (a VHD wraps
// the file that holds it).

#include <cstddef>
#include <cstdint>

#include "platform/services/dos_error.h"

namespace dos {

/// The medium under a FAT volume, read and written in bytes at byte offsets (the volume works
/// out where its sectors lie).
class ByteStore {
 public:
  virtual ~ByteStore() = default;

  /// Reads `count` bytes at byte `offset` of the medium; 0 or a DOS error number.
  [[nodiscard]] virtual int Read(uint64_t offset, void* buffer, size_t count) const = 0;
  /// Writes `count` bytes at byte `offset` of the medium; 0 or a DOS error number.
  [[nodiscard]] virtual int Write(uint64_t offset, const void* buffer, size_t count) = 0;
  /// Makes what was written durable; 0 or a DOS error number.
  [[nodiscard]] virtual int Flush() = 0;
  /// The medium's size in bytes.
  virtual uint64_t size() const = 0;
  /// True when the medium takes no writes (a write-protected disk).
  virtual bool readOnly() const = 0;
  /// The medium's logical sector size, the unit of its partition table.
  virtual uint32_t sectorSize() const { return 512; }
  /// Lets writes reach up to `bytes` where the medium can grow (a file grows as they are
  /// written); 0, or kErrorWriteFault where it cannot.
  [[nodiscard]] virtual int Extend(uint64_t bytes) {
    return bytes <= size() ? 0 : kErrorWriteFault;
  }

  /// Lets another process reach the medium while this one waits for it; 0 or an error.
  [[nodiscard]] virtual int Lend() = 0;
  /// Takes the medium back after Lend; 0 or an error.
  [[nodiscard]] virtual int Reclaim() = 0;
};

}  // namespace dos
