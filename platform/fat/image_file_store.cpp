#include "platform/fat/image_file_store.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/services/dos_error.h"

namespace dos {

namespace {

// Opens for writing where the file allows it, else for reading, and locks it.
std::shared_ptr<HostHandle> OpenFile(const std::string& path, const struct stat& info,
                                     std::string& problem) {
  auto handle = std::make_shared<HostHandle>();
  handle->path = path;
  // A file without write permission is a write-protected disk, also for root.
  handle->readOnly = (info.st_mode & 0222) == 0;
  if (!handle->readOnly) handle->fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (handle->fd < 0) {
    handle->readOnly = true;
    handle->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (handle->fd < 0) {
    problem = std::string("cannot open the image: ") + std::strerror(errno);
    return nullptr;
  }
  handle->flags = (handle->readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  if (flock(handle->fd, (handle->readOnly ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    problem = "the image is in use by another program";
    return nullptr;
  }
  return handle;
}

// The file's size; false when it cannot be had.
bool Measure(HostHandle& handle) {
  struct stat now;
  if (fstat(handle.fd, &now) != 0) return false;
  handle.size = static_cast<uint64_t>(now.st_size);
  return true;
}

}  // namespace

std::unique_ptr<ImageFileStore> ImageFileStore::Open(const std::string& path,
                                                     const struct stat& info, bool sync,
                                                     std::string& problem) {
  std::shared_ptr<HostHandle> handle = SharedHandle(info);
  if (!handle) handle = OpenFile(path, info, problem);
  if (!handle) return nullptr;
  ShareHandle(info, handle);
  if (!Measure(*handle)) {
    problem = std::string("cannot measure the image: ") + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<ImageFileStore>(new ImageFileStore(handle, sync, info, 512));
}

int ImageFileStore::Extend(uint64_t bytes) {
  if (readOnly()) return kErrorWriteProtect;
  handle().size = std::max(handle().size, bytes);
  return 0;
}

int ImageFileStore::Lend() {
  if (handle().lent) return 0;
  if (flock(handle().fd, LOCK_UN) != 0) return kErrorGeneralFailure;
  handle().lent = true;
  return 0;
}

int ImageFileStore::Reclaim() {
  if (!handle().lent) return 0;
  while (flock(handle().fd, handle().readOnly ? LOCK_SH : LOCK_EX) != 0) {
    if (errno != EINTR) return kErrorSharingViolation;
  }
  handle().lent = false;
  // The program it was lent to may have grown the file.
  return Measure(handle()) ? 0 : kErrorReadFault;
}

}  // namespace dos
