#include "platform/fat/image_drive.h"

#include <sys/stat.h>

#include <map>
#include <utility>

#include "platform/fat/fat_drive.h"
#include "platform/fat/fat_image.h"
#include "platform/fat/fat_volume.h"

namespace dos {

namespace {

// An image is opened once per process: every drive letter that names it shares the volume
// (and the lock that keeps other processes out).
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<FatVolume>>& OpenVolumes() {
  static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<FatVolume>> volumes;
  return volumes;
}

std::unique_ptr<Drive> DriveOn(std::shared_ptr<FatVolume> volume, std::pair<dev_t, ino_t> file) {
  FileIdentity id;
  id.device = file.first;
  id.inode = file.second;
  return std::make_unique<FatDrive>(std::move(volume), id);
}

}  // namespace

std::unique_ptr<Drive> OpenImageDrive(const std::string& hostPath, const DriveOptions&,
                                      std::string& problem) {
  struct stat info;
  if (stat(hostPath.c_str(), &info) == 0) {
    auto it = OpenVolumes().find({info.st_dev, info.st_ino});
    if (it != OpenVolumes().end()) {
      if (auto volume = it->second.lock()) return DriveOn(volume, it->first);
    }
  }
  std::string reason;
  std::unique_ptr<FatImage> image = FatImage::Open(hostPath, reason);
  std::shared_ptr<FatVolume> volume;
  std::pair<dev_t, ino_t> id;
  if (image) {
    id = {image->device(), image->inode()};
    volume = FatVolume::Mount(std::move(image), reason);
    if (volume) OpenVolumes()[id] = volume;
  }
  if (!volume) {
    problem = hostPath + ": " + reason;
    return nullptr;
  }
  return DriveOn(volume, id);
}

}  // namespace dos
