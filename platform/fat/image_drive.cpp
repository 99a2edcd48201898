#include "platform/fat/image_drive.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/fat/disk_medium.h"
#include "platform/fat/fat_drive.h"
#include "platform/fat/fat_volume.h"
#include "platform/fat/partition_table.h"

namespace dos {

namespace {

// A volume is opened once per process: every drive letter whose settings reach the same bytes
// of one medium (the same path, a link, partition= or offset=, a loop device over the image)
// shares it, with its cached sectors and the lock that keeps other processes out. It is known
// by its medium and the byte where it begins there.
struct OpenVolume {
  MediumId medium;
  uint64_t start = 0;
  FileIdentity imageFile;  // as the letter that opened it first found it
  std::weak_ptr<FatVolume> volume;
};

std::vector<OpenVolume>& OpenVolumes() {
  static std::vector<OpenVolume> volumes;
  return volumes;
}

std::unique_ptr<Drive> DriveOn(const OpenVolume& open) {
  return std::make_unique<FatDrive>(open.volume.lock(), open.imageFile);
}

/// The open volume of `medium` that begins at `start`, or nullptr.
const OpenVolume* FindOpen(const MediumId& medium, uint64_t start) {
  for (const OpenVolume& open : OpenVolumes())
    if (open.medium == medium && open.start == start && !open.volume.expired()) return &open;
  return nullptr;
}

/// Why a volume of `length` bytes at `start` of `medium` cannot be used beside the open
/// volumes: two caches over one sector would each write back their own view of it, so a volume
/// that overlaps another one without beginning where it does is refused. "" when it overlaps
/// none.
std::string Overlap(const MediumId& medium, uint64_t start, uint64_t length) {
  for (const OpenVolume& open : OpenVolumes()) {
    std::shared_ptr<FatVolume> other = open.volume.lock();
    if (!other || open.medium != medium) continue;
    if (start + length <= open.start || open.start + other->length() <= start) continue;
    return "the volume at byte " + std::to_string(start) + " overlaps the volume at byte " +
           std::to_string(open.start) + " that another drive letter uses";
  }
  return "";
}

std::unique_ptr<Drive> Refused(const std::string& hostPath, const std::string& reason,
                               std::string& problem) {
  problem = hostPath + ": " + reason;
  return nullptr;
}

// Test builds let TESSARY_FAT_CACHE_BYTES shrink the FAT cache, so that small images exercise
// its windows being let go and read again.
size_t FatCacheBytes() {
#ifdef TESSARY_FAULT_HOOKS
  if (const char* text = std::getenv("TESSARY_FAT_CACHE_BYTES"))
    return std::strtoull(text, nullptr, 10);
#endif
  return kFatCacheBytes;
}

}  // namespace

std::unique_ptr<Drive> OpenImageDrive(const std::string& hostPath, const DriveOptions& options,
                                      std::string& problem) {
  VolumeChoice choice{options.partition, options.hasOffset, options.offset};
  std::string reason;
  DiskMedium disk = OpenDiskMedium(hostPath, options.sync, reason);
  if (!disk.store) return Refused(hostPath, reason, problem);
  const MediumBytes& bytes = disk.bytes;
  VolumePlace place;
  if (ChooseVolume(*disk.store, choice, place).empty())
    if (const OpenVolume* open = FindOpen(bytes.medium, bytes.offset + place.offset))
      return DriveOn(*open);
  FileIdentity imageFile;
  imageFile.device = disk.device;
  imageFile.inode = disk.inode;
  std::shared_ptr<FatVolume> volume =
      FatVolume::Mount(std::move(disk.store), choice, reason, FatCacheBytes());
  if (!volume) return Refused(hostPath, reason, problem);
  uint64_t start = bytes.offset + volume->start();
  reason = Overlap(bytes.medium, start, volume->length());
  if (!reason.empty()) return Refused(hostPath, reason, problem);
  std::erase_if(OpenVolumes(), [](const OpenVolume& open) { return open.volume.expired(); });
  OpenVolumes().push_back({bytes.medium, start, imageFile, volume});
  return DriveOn(OpenVolumes().back());
}

}  // namespace dos
