#include "platform/fat/image_drive.h"

#include <sys/stat.h>

#include <map>
#include <tuple>
#include <utility>

#include "platform/fat/fat_drive.h"
#include "platform/fat/fat_image.h"
#include "platform/fat/fat_volume.h"
#include "platform/fat/recording_store.h"

namespace dos {

namespace {

// A volume is opened once per process: every drive letter that names it shares it (and the
// lock that keeps other processes out); the key is the image and where on it the volume lies.
using VolumeKey = std::tuple<dev_t, ino_t, int, bool, uint64_t>;

std::map<VolumeKey, std::weak_ptr<FatVolume>>& OpenVolumes() {
  static std::map<VolumeKey, std::weak_ptr<FatVolume>> volumes;
  return volumes;
}

std::unique_ptr<Drive> DriveOn(std::shared_ptr<FatVolume> volume, const VolumeKey& key) {
  FileIdentity id;
  id.device = std::get<0>(key);
  id.inode = std::get<1>(key);
  return std::make_unique<FatDrive>(std::move(volume), id);
}

}  // namespace

std::unique_ptr<Drive> OpenImageDrive(const std::string& hostPath, const DriveOptions& options,
                                      std::string& problem) {
  VolumeChoice choice{options.partition, options.hasOffset, options.offset};
  struct stat info;
  if (stat(hostPath.c_str(), &info) == 0) {
    auto it = OpenVolumes().find(
        {info.st_dev, info.st_ino, choice.partition, choice.hasOffset, choice.offset});
    if (it != OpenVolumes().end()) {
      if (auto volume = it->second.lock()) return DriveOn(volume, it->first);
    }
  }
  std::string reason;
  std::unique_ptr<FatImage> image = FatImage::Open(hostPath, options.sync, reason);
  std::shared_ptr<FatVolume> volume;
  VolumeKey id;
  if (image) {
    id = {image->device(), image->inode(), choice.partition, choice.hasOffset, choice.offset};
    std::unique_ptr<SectorStore> store = RecordWhenAsked(std::move(image), reason);
    if (store) volume = FatVolume::Mount(std::move(store), choice, reason);
    if (volume) OpenVolumes()[id] = volume;
  }
  if (!volume) {
    problem = hostPath + ": " + reason;
    return nullptr;
  }
  return DriveOn(volume, id);
}

}  // namespace dos
