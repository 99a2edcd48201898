#include "platform/fat/host_medium.h"

#include <unistd.h>

#include <map>

#include "platform/fat/block_device_store.h"
#include "platform/fat/image_file_store.h"
#include "platform/services/dos_error.h"
#include "platform/services/fault_hook.h"

namespace dos {

namespace {

std::map<MediumId, std::weak_ptr<HostHandle>>& OpenHandles() {
  static std::map<MediumId, std::weak_ptr<HostHandle>> handles;
  return handles;
}

}  // namespace

MediumId MediumOf(const struct stat& info) {
  if (S_ISBLK(info.st_mode)) return {true, info.st_rdev, 0};
  return {false, info.st_dev, info.st_ino};
}

HostHandle::~HostHandle() {
  if (fd >= 0) close(fd);
}

HostMedium::HostMedium(std::shared_ptr<HostHandle> handle, bool sync, const struct stat& info,
                       uint32_t sectorSize)
    : handle_(std::move(handle)),
      device_(info.st_dev),
      inode_(info.st_ino),
      bytes_{MediumOf(info), 0},
      sectorSize_(sectorSize) {
  handle_->sync = handle_->sync || sync;
}

std::shared_ptr<HostHandle> HostMedium::SharedHandle(const struct stat& info) {
  return OpenHandles()[MediumOf(info)].lock();
}

void HostMedium::ShareHandle(const struct stat& info, const std::shared_ptr<HostHandle>& handle) {
  OpenHandles()[MediumOf(info)] = handle;
}

int HostMedium::Read(uint64_t offset, void* buffer, size_t count) const {
  if (offset > size() || count > size() - offset) return kErrorReadFault;
  ssize_t got = pread(handle_->fd, buffer, count, static_cast<off_t>(offset));
  return got == static_cast<ssize_t>(count) ? 0 : kErrorReadFault;
}

int HostMedium::Write(uint64_t offset, const void* buffer, size_t count) {
  if (handle_->readOnly) return kErrorWriteProtect;
  if (offset > size() || count > size() - offset) return kErrorSeek;
  // Test faults: from the chosen write on, the medium takes no more writes, as when the
  // process is killed or the host disk fills at that point.
  if (dead_ || FaultDue("image-write")) return dead_ = true, kErrorWriteFault;
  const char* bytes = static_cast<const char*>(buffer);
  uint64_t at = offset;
  while (count > 0) {
    ssize_t put = pwrite(handle_->fd, bytes, count, static_cast<off_t>(at));
    if (put <= 0) return kErrorWriteFault;
    bytes += put, at += put, count -= static_cast<size_t>(put);
  }
  return 0;
}

int HostMedium::Flush() {
  // Without `sync`, what an image file's host keeps in its cache is as safe from a killed
  // program as what is on its disk; a device (or `sync`) must survive power loss.
  if (!handle_->sync || handle_->readOnly || handle_->fd < 0) return 0;
  return fdatasync(handle_->fd) == 0 ? 0 : kErrorWriteFault;
}

std::unique_ptr<HostMedium> OpenHostMedium(const std::string& path, bool sync,
                                           std::string& problem) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    problem = "cannot open the image";
    return nullptr;
  }
  if (S_ISREG(info.st_mode)) return ImageFileStore::Open(path, info, sync, problem);
  if (S_ISBLK(info.st_mode)) return BlockDeviceStore::Open(path, info, problem);
  problem = "cannot open the image";
  return nullptr;
}

}  // namespace dos
