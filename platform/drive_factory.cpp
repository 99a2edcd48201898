#include "platform/drive_factory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/fat/image_drive.h"
#include "platform/host/host_drive.h"

namespace dos {

std::unique_ptr<Drive> OpenDrive(const DriveEntry& entry, std::string& problem) {
  const std::string& path = entry.path;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    problem = path + (errno == ENOENT ? " does not exist"
                                      : std::string(" cannot be reached: ") + std::strerror(errno));
    return nullptr;
  }
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))
    return OpenImageDrive(path, entry.options, problem);
  if (S_ISDIR(st.st_mode)) return HostDrive::Open(path, entry.options, problem);
  problem = path + " is neither a directory nor a disk image or block device";
  return nullptr;
}

}  // namespace dos
