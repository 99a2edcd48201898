#include "platform/fat/block_device_store.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/services/dos_error.h"

namespace dos {

namespace {

constexpr const char* kDeviceBusy = "the device is mounted or in use by another program";

// Opens for writing where the device allows it, else for reading; a device that the system
// has mounted is refused (O_EXCL).
std::shared_ptr<HostHandle> OpenDevice(const std::string& path, std::string& problem) {
  auto handle = std::make_shared<HostHandle>();
  handle->path = path;
  handle->fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_EXCL);
  if (handle->fd < 0 && errno != EBUSY) {
    handle->readOnly = true;
    handle->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_EXCL);
  }
  if (handle->fd < 0) {
    problem = errno == EBUSY ? kDeviceBusy
                             : std::string("cannot open the image: ") + std::strerror(errno);
    return nullptr;
  }
  int readOnlyDevice = 0;
  if (ioctl(handle->fd, BLKROGET, &readOnlyDevice) == 0 && readOnlyDevice) handle->readOnly = true;
  handle->flags = (handle->readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_EXCL;
  return handle;
}

}  // namespace

std::unique_ptr<BlockDeviceStore> BlockDeviceStore::Open(const std::string& path,
                                                         const struct stat& info,
                                                         std::string& problem) {
  std::shared_ptr<HostHandle> handle = SharedHandle(info);
  if (!handle) handle = OpenDevice(path, problem);
  if (!handle) return nullptr;
  ShareHandle(info, handle);
  int logical = 0;
  if (ioctl(handle->fd, BLKGETSIZE64, &handle->size) != 0 ||
      ioctl(handle->fd, BLKSSZGET, &logical) != 0) {
    problem = std::string("cannot measure the image: ") + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<BlockDeviceStore> device(
      new BlockDeviceStore(handle, true, info, static_cast<uint32_t>(logical)));
  // A loop device's bytes are its backing file's, as the system names that file (by device and
  // inode, not by a path that may lead elsewhere by now).
  struct loop_info64 loop = {};
  if (ioctl(handle->fd, LOOP_GET_STATUS64, &loop) == 0)
    device->setBytes({{false, loop.lo_device, loop.lo_inode}, loop.lo_offset});
  return device;
}

int BlockDeviceStore::Lend() {
  if (handle().lent) return 0;
  int error = Flush();
  close(handle().fd);
  handle().fd = -1;
  handle().lent = true;
  return error;
}

int BlockDeviceStore::Reclaim() {
  if (!handle().lent) return 0;
  handle().fd = open(handle().path.c_str(), handle().flags);
  if (handle().fd < 0) return kErrorSharingViolation;
  handle().lent = false;
  return 0;
}

}  // namespace dos
