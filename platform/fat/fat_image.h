#pragma once

// The host file or block device that holds a disk image: opened once per process and kept
// from other processes (a lock on a file, an exclusive open of a device, which the system
// refuses while it has the device mounted).

#include <sys/stat.h>
#include <sys/types.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/fat/sector_store.h"

namespace dos {

/// What a medium is known by, however a path reaches it: a block device by its device number
/// (through any node of it), a file by its file system and inode (through any link to it).
struct MediumId {
  bool blockDevice = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  auto operator<=>(const MediumId&) const = default;
};

/// The medium that `info` (a path's stat) describes.
MediumId MediumOf(const struct stat& info);

/// Where a medium's bytes lie: on the medium itself from 0, or, for a loop device, on its
/// backing file from the loop's offset on.
struct MediumBytes {
  MediumId medium;
  uint64_t offset = 0;
};

/// An image file or block device as the medium of a FAT volume.
class FatImage : public SectorStore {
 public:
  /// Opens and locks `path`, a regular file or a block device (read-only when it has no write
  /// permission or cannot be opened for writing). With `sync`, and always on a device, Flush
  /// waits until what was written is on the medium. Returns nullptr with a one-line reason in
  /// `problem`. Volumes in one process on one file share its lock.
  static std::unique_ptr<FatImage> Open(const std::string& path, bool sync, std::string& problem);
  ~FatImage() override;
  FatImage(const FatImage&) = delete;
  FatImage& operator=(const FatImage&) = delete;

  [[nodiscard]] int Read(uint64_t offset, void* buffer, size_t count) const override;
  [[nodiscard]] int Write(uint64_t offset, const void* buffer, size_t count) override;
  [[nodiscard]] int Flush() override;
  uint64_t size() const override { return size_; }
  bool readOnly() const override;
  uint32_t sectorSize() const override { return sectorSize_; }
  /// Gives up the lock (a device: closes it) so that a program this one waits for can open it.
  [[nodiscard]] int Lend() override;
  /// Takes the lock again, waiting while another process holds it (a device: opens it again).
  [[nodiscard]] int Reclaim() override;

  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }
  /// Where the image's bytes lie, also below a loop device.
  const MediumBytes& bytes() const { return bytes_; }

  struct File;

 private:
  FatImage(std::shared_ptr<File> file, bool sync, const struct stat& info, uint64_t size,
           uint32_t sectorSize);

  std::shared_ptr<File> file_;
  bool sync_;
  dev_t device_;
  ino_t inode_;
  MediumBytes bytes_;
  uint64_t size_;
  uint32_t sectorSize_;
  bool dead_ = false;  // a test fault stopped all writes
};

}  // namespace dos
