#pragma once

// What image files and block devices share as media: a host descriptor opened once per process
// and shared by every store on it (so that two volumes of one disk share its lock), read and
// written at byte offsets, and known by the identity of the medium behind the path.

#include <sys/stat.h>
#include <sys/types.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/fat/byte_store.h"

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

/// The open descriptor of a host file or device, shared by the stores of one process on it.
struct HostHandle {
  std::string path;
  int fd = -1;
  int flags = 0;  // how it was opened, to open a lent device again
  bool readOnly = false;
  bool lent = false;
  // Set once any drive letter on the medium asks for `sync`: the letters share one volume, so
  // the one that asked must not be left without its flushes by the one that opened it first.
  bool sync = false;
  uint64_t size = 0;  // what the stores on it may reach
  HostHandle() = default;
  HostHandle(const HostHandle&) = delete;
  HostHandle& operator=(const HostHandle&) = delete;
  ~HostHandle();
};

/// A host file or block device as a medium; the image file and the block device stores say how
/// it is opened, measured, lent and taken back.
class HostMedium : public ByteStore {
 public:
  HostMedium(const HostMedium&) = delete;
  HostMedium& operator=(const HostMedium&) = delete;

  [[nodiscard]] int Read(uint64_t offset, void* buffer, size_t count) const override;
  [[nodiscard]] int Write(uint64_t offset, const void* buffer, size_t count) override;
  [[nodiscard]] int Flush() override;
  uint64_t size() const override { return handle_->size; }
  bool readOnly() const override { return handle_->readOnly; }
  uint32_t sectorSize() const override { return sectorSize_; }

  /// The file or device node as the path found it, and where its bytes lie (also below a loop
  /// device).
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }
  const MediumBytes& bytes() const { return bytes_; }

 protected:
  /// With `sync`, Flush waits until what was written is on the medium.
  HostMedium(std::shared_ptr<HostHandle> handle, bool sync, const struct stat& info,
             uint32_t sectorSize);
  /// The handle that another store of this process has open on `info`'s medium, or nullptr.
  static std::shared_ptr<HostHandle> SharedHandle(const struct stat& info);
  /// Offers `handle` to the stores opened later on `info`'s medium.
  static void ShareHandle(const struct stat& info, const std::shared_ptr<HostHandle>& handle);

  HostHandle& handle() const { return *handle_; }
  void setBytes(const MediumBytes& bytes) { bytes_ = bytes; }

 private:
  std::shared_ptr<HostHandle> handle_;
  dev_t device_;
  ino_t inode_;
  MediumBytes bytes_;
  uint32_t sectorSize_;
  bool dead_ = false;  // a test fault stopped all writes
};

/// Opens `path`, an image file or a block device, as a store (see ImageFileStore and
/// BlockDeviceStore). Returns nullptr with a one-line reason in `problem`.
std::unique_ptr<HostMedium> OpenHostMedium(const std::string& path, bool sync,
                                           std::string& problem);

}  // namespace dos
