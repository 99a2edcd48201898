#pragma once

// The host file that holds a disk image: opened once and locked against other processes.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/fat/sector_store.h"

namespace dos {

/// An image file as the medium of a FAT volume.
class FatImage : public SectorStore {
 public:
  /// Opens and locks `path` (read-only when the file has no write permission or cannot be
  /// opened for writing). Returns nullptr with a one-line reason in `problem`.
  static std::unique_ptr<FatImage> Open(const std::string& path, std::string& problem);
  ~FatImage() override;
  FatImage(const FatImage&) = delete;
  FatImage& operator=(const FatImage&) = delete;

  [[nodiscard]] int Read(uint64_t offset, void* buffer, size_t count) const override;
  [[nodiscard]] int Write(uint64_t offset, const void* buffer, size_t count) override;
  [[nodiscard]] int Flush() override;
  uint64_t size() const override { return fileSize_; }
  bool readOnly() const override { return readOnly_; }
  /// Gives up the lock so that a program this one waits for can open the image.
  [[nodiscard]] int Lend() override;
  /// Takes the lock again, waiting while another process holds it.
  [[nodiscard]] int Reclaim() override;

  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

 private:
  FatImage(int fd, bool readOnly, dev_t device, ino_t inode, uint64_t fileSize);

  int fd_;
  bool readOnly_;
  dev_t device_;
  ino_t inode_;
  uint64_t fileSize_;
  bool dead_ = false;      // a test fault stopped all writes
  bool unlocked_ = false;  // lent to a program this one waits for
};

}  // namespace dos
