#include "platform/fat/fat_image.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/services/dos_error.h"
#include "platform/services/fault_hook.h"

namespace dos {

std::unique_ptr<FatImage> FatImage::Open(const std::string& path, std::string& problem) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    problem = "cannot open the image";
    return nullptr;
  }
  // A file without write permission is a write-protected disk, also for root.
  bool readOnly = (info.st_mode & 0222) == 0;
  int fd = readOnly ? -1 : open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    readOnly = true;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    problem = std::string("cannot open the image: ") + std::strerror(errno);
    return nullptr;
  }
  if (flock(fd, (readOnly ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    close(fd);
    problem = "the image is in use by another program";
    return nullptr;
  }
  if (fstat(fd, &info) != 0) {
    problem = std::string("cannot open the image: ") + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<FatImage>(
      new FatImage(fd, readOnly, info.st_dev, info.st_ino, static_cast<uint64_t>(info.st_size)));
}

FatImage::FatImage(int fd, bool readOnly, dev_t device, ino_t inode, uint64_t fileSize)
    : fd_(fd), readOnly_(readOnly), device_(device), inode_(inode), fileSize_(fileSize) {}

FatImage::~FatImage() {
  close(fd_);
}

int FatImage::Lend() {
  if (unlocked_) return 0;
  if (flock(fd_, LOCK_UN) != 0) return kErrorGeneralFailure;
  unlocked_ = true;
  return 0;
}

int FatImage::Reclaim() {
  if (!unlocked_) return 0;
  while (flock(fd_, readOnly_ ? LOCK_SH : LOCK_EX) != 0) {
    if (errno != EINTR) return kErrorSharingViolation;
  }
  unlocked_ = false;
  return 0;
}

int FatImage::Read(uint64_t offset, void* buffer, size_t count) const {
  if (offset > fileSize_ || count > fileSize_ - offset) return kErrorReadFault;
  ssize_t got = pread(fd_, buffer, count, static_cast<off_t>(offset));
  return got == static_cast<ssize_t>(count) ? 0 : kErrorReadFault;
}

int FatImage::Write(uint64_t offset, const void* buffer, size_t count) {
  if (readOnly_) return kErrorWriteProtect;
  if (offset > fileSize_ || count > fileSize_ - offset) return kErrorSeek;
  // Test faults: from the chosen write on, the image takes no more writes, as when the
  // process is killed or the host disk fills at that point.
  if (dead_ || FaultDue("image-write")) return dead_ = true, kErrorWriteFault;
  const char* bytes = static_cast<const char*>(buffer);
  uint64_t at = offset;
  while (count > 0) {
    ssize_t put = pwrite(fd_, bytes, count, static_cast<off_t>(at));
    if (put <= 0) return kErrorWriteFault;
    bytes += put, at += put, count -= static_cast<size_t>(put);
  }
  return 0;
}

int FatImage::Flush() {
  // Every write reached the host file when it was made; what the host keeps in its cache
  // is as safe from a killed program as what is on its disk.
  return 0;
}

}  // namespace dos
