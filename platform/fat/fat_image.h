#pragma once

// The host file that holds a disk image: opened once, locked against other processes, and
// read and written only inside the volume it holds.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace dos {

/// An image file opened for one volume; every access is checked against the volume's bounds.
class FatImage {
 public:
  /// Opens and locks `path` (read-only when the file has no write permission or cannot be
  /// opened for writing). Returns nullptr with a one-line reason in `problem`.
  static std::unique_ptr<FatImage> Open(const std::string& path, std::string& problem);
  ~FatImage();
  FatImage(const FatImage&) = delete;
  FatImage& operator=(const FatImage&) = delete;

  bool readOnly() const { return readOnly_; }
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }
  uint64_t fileSize() const { return fileSize_; }

  /// Gives up the lock so that a program this one waits for can open the image.
  void Unlock();
  /// Takes the lock again, waiting while another process holds it.
  void Relock();

  /// Confines later accesses to `length` bytes from `offset` of the file (the volume).
  void SetVolume(uint64_t offset, uint64_t length);
  /// Reads `count` bytes at `offset` of the file itself (before SetVolume: the boot sector).
  int ReadRaw(uint64_t offset, void* buffer, size_t count) const;
  /// Reads `count` bytes at volume offset `offset`; 0 or a DOS error number.
  int Read(uint64_t offset, void* buffer, size_t count) const;
  /// Writes `count` bytes at volume offset `offset`; 0 or a DOS error number.
  int Write(uint64_t offset, const void* buffer, size_t count);

 private:
  FatImage(int fd, bool readOnly, dev_t device, ino_t inode, uint64_t fileSize);
  bool Inside(uint64_t offset, size_t count) const;

  int fd_;
  bool readOnly_;
  dev_t device_;
  ino_t inode_;
  uint64_t fileSize_;
  uint64_t volumeOffset_ = 0;
  uint64_t volumeLength_ = 0;
  bool dead_ = false;      // a test fault stopped all writes
  bool unlocked_ = false;  // lent to a program this one waits for
};

}  // namespace dos
