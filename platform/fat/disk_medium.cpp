#include "platform/fat/disk_medium.h"

#include "platform/fat/disk_container.h"
#include "platform/fat/dynamic_vhd_store.h"
#include "platform/fat/fixed_vhd_store.h"

namespace dos {

DiskMedium OpenDiskMedium(const std::string& path, bool sync, std::string& problem) {
  DiskMedium disk;
  std::unique_ptr<HostMedium> host = OpenHostMedium(path, sync, problem);
  if (!host) return disk;
  disk.medium = host->medium();
  disk.device = host->device();
  disk.inode = host->inode();
  switch (RecogniseDiskContainer(*host, path, problem)) {
    case DiskContainer::kRaw:
      disk.store = std::move(host);
      break;
    case DiskContainer::kFixedVhd:
      disk.store = std::make_unique<FixedVhdStore>(std::move(host));
      break;
    case DiskContainer::kDynamicVhd:
      disk.store = DynamicVhdStore::Open(std::move(host), disk.medium, problem);
      break;
    case DiskContainer::kRefused:
      break;
  }
  return disk;
}

}  // namespace dos
