#include "platform/fat/fat_image.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "platform/fat/disk_container.h"
#include "platform/services/dos_error.h"
#include "platform/services/fault_hook.h"

namespace dos {

/// The open file or device, shared by the volumes of one process on it.
struct FatImage::File {
  std::string path;
  int fd = -1;
  int flags = 0;  // how it was opened, to open a lent device again
  bool readOnly = false;
  bool isDevice = false;
  bool lent = false;
  ~File() {
    if (fd >= 0) close(fd);
  }
};

namespace {

std::map<MediumId, std::weak_ptr<FatImage::File>>& OpenFiles() {
  static std::map<MediumId, std::weak_ptr<FatImage::File>> files;
  return files;
}

constexpr const char* kDeviceBusy = "the device is mounted or in use by another program";

// Opens for writing where the medium allows it, else for reading: a device that the system
// has mounted is refused (O_EXCL), a file without write permission is write-protected.
std::shared_ptr<FatImage::File> OpenFile(const std::string& path, const struct stat& info,
                                         std::string& problem) {
  auto file = std::make_shared<FatImage::File>();
  file->path = path;
  file->isDevice = S_ISBLK(info.st_mode);
  int exclusive = file->isDevice ? O_EXCL : 0;
  // A file without write permission is a write-protected disk, also for root.
  file->readOnly = !file->isDevice && (info.st_mode & 0222) == 0;
  if (!file->readOnly) file->fd = open(path.c_str(), O_RDWR | O_CLOEXEC | exclusive);
  if (file->fd < 0 && errno != EBUSY) {
    file->readOnly = true;
    file->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | exclusive);
  }
  if (file->fd < 0) {
    problem = errno == EBUSY ? kDeviceBusy
                             : std::string("cannot open the image: ") + std::strerror(errno);
    return nullptr;
  }
  int readOnlyDevice = 0;
  if (file->isDevice && ioctl(file->fd, BLKROGET, &readOnlyDevice) == 0 && readOnlyDevice)
    file->readOnly = true;
  file->flags = (file->readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | exclusive;
  if (!file->isDevice && flock(file->fd, (file->readOnly ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    problem = "the image is in use by another program";
    return nullptr;
  }
  return file;
}

// The size and logical sector size of the medium.
bool Measure(const FatImage::File& file, uint64_t& size, uint32_t& sectorSize) {
  struct stat info;
  if (fstat(file.fd, &info) != 0) return false;
  size = static_cast<uint64_t>(info.st_size);
  sectorSize = 512;
  if (!file.isDevice) return true;
  int logical = 0;
  if (ioctl(file.fd, BLKGETSIZE64, &size) != 0 || ioctl(file.fd, BLKSSZGET, &logical) != 0)
    return false;
  sectorSize = static_cast<uint32_t>(logical);
  return true;
}

// A loop device's bytes are its backing file's, as the system names that file (by device and
// inode, not by a path that may lead elsewhere by now).
MediumBytes BytesOf(const FatImage::File& file, const struct stat& info) {
  struct loop_info64 loop = {};
  if (!file.isDevice || ioctl(file.fd, LOOP_GET_STATUS64, &loop) != 0) return {MediumOf(info), 0};
  return {{false, loop.lo_device, loop.lo_inode}, loop.lo_offset};
}

}  // namespace

MediumId MediumOf(const struct stat& info) {
  if (S_ISBLK(info.st_mode)) return {true, info.st_rdev, 0};
  return {false, info.st_dev, info.st_ino};
}

std::unique_ptr<FatImage> FatImage::Open(const std::string& path, bool sync, std::string& problem) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode))) {
    problem = "cannot open the image";
    return nullptr;
  }
  MediumId id = MediumOf(info);
  std::shared_ptr<File> file = OpenFiles()[id].lock();
  if (!file) file = OpenFile(path, info, problem);
  if (!file) return nullptr;
  OpenFiles()[id] = file;
  uint64_t size = 0;
  uint32_t sectorSize = 512;
  if (!Measure(*file, size, sectorSize)) {
    problem = std::string("cannot measure the image: ") + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<FatImage> image(
      new FatImage(file, sync || file->isDevice, info, size, sectorSize));
  uint64_t diskBytes = size;
  problem = CheckDiskContainer(*image, path, diskBytes);
  if (!problem.empty()) return nullptr;
  image->size_ = diskBytes;
  return image;
}

FatImage::FatImage(std::shared_ptr<File> file, bool sync, const struct stat& info, uint64_t size,
                   uint32_t sectorSize)
    : file_(std::move(file)),
      sync_(sync),
      device_(info.st_dev),
      inode_(info.st_ino),
      bytes_(BytesOf(*file_, info)),
      size_(size),
      sectorSize_(sectorSize) {}

FatImage::~FatImage() = default;

bool FatImage::readOnly() const {
  return file_->readOnly;
}

int FatImage::Lend() {
  if (file_->lent) return 0;
  if (file_->isDevice) {
    int error = Flush();
    close(file_->fd);
    file_->fd = -1;
    file_->lent = true;
    return error;
  }
  if (flock(file_->fd, LOCK_UN) != 0) return kErrorGeneralFailure;
  file_->lent = true;
  return 0;
}

int FatImage::Reclaim() {
  if (!file_->lent) return 0;
  if (file_->isDevice) {
    file_->fd = open(file_->path.c_str(), file_->flags);
    if (file_->fd < 0) return kErrorSharingViolation;
  } else {
    while (flock(file_->fd, file_->readOnly ? LOCK_SH : LOCK_EX) != 0) {
      if (errno != EINTR) return kErrorSharingViolation;
    }
  }
  file_->lent = false;
  return 0;
}

int FatImage::Read(uint64_t offset, void* buffer, size_t count) const {
  if (offset > size_ || count > size_ - offset) return kErrorReadFault;
  ssize_t got = pread(file_->fd, buffer, count, static_cast<off_t>(offset));
  return got == static_cast<ssize_t>(count) ? 0 : kErrorReadFault;
}

int FatImage::Write(uint64_t offset, const void* buffer, size_t count) {
  if (file_->readOnly) return kErrorWriteProtect;
  if (offset > size_ || count > size_ - offset) return kErrorSeek;
  // Test faults: from the chosen write on, the image takes no more writes, as when the
  // process is killed or the host disk fills at that point.
  if (dead_ || FaultDue("image-write")) return dead_ = true, kErrorWriteFault;
  const char* bytes = static_cast<const char*>(buffer);
  uint64_t at = offset;
  while (count > 0) {
    ssize_t put = pwrite(file_->fd, bytes, count, static_cast<off_t>(at));
    if (put <= 0) return kErrorWriteFault;
    bytes += put, at += put, count -= static_cast<size_t>(put);
  }
  return 0;
}

int FatImage::Flush() {
  // Without `sync`, what an image file's host keeps in its cache is as safe from a killed
  // program as what is on its disk; a device (or `sync`) must survive power loss.
  if (!sync_ || file_->readOnly || file_->fd < 0) return 0;
  return fdatasync(file_->fd) == 0 ? 0 : kErrorWriteFault;
}

}  // namespace dos
