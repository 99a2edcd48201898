#include "platform/fat/disk_medium.h"

#include <optional>

#include "platform/fat/disk_container.h"
#include "platform/fat/dynamic_vhd_store.h"
#include "platform/fat/fixed_vhd_store.h"
#include "platform/fat/recording_store.h"

namespace dos {

namespace {

// What the stores of a container are shared by: the medium whose bytes the container begins.
std::optional<MediumId> SharedAs(const MediumBytes& bytes) {
  if (bytes.offset != 0) return std::nullopt;
  return bytes.medium;
}

}  // namespace

DiskMedium OpenDiskMedium(const std::string& path, bool sync, std::string& problem) {
  DiskMedium disk;
  std::unique_ptr<HostMedium> host = OpenHostMedium(path, sync, problem);
  if (!host) return disk;
  disk.bytes = host->bytes();
  disk.device = host->device();
  disk.inode = host->inode();
  DiskContainer container = RecogniseDiskContainer(*host, path, problem);
  if (container == DiskContainer::kRefused) return disk;
  // Tests that rebuild the states a crash leaves record the writes to the file itself.
  std::unique_ptr<ByteStore> file = RecordWhenAsked(std::move(host), problem);
  if (!file) return disk;
  switch (container) {
    case DiskContainer::kRaw:
      disk.store = std::move(file);
      break;
    case DiskContainer::kFixedVhd:
      disk.store = std::make_unique<FixedVhdStore>(std::move(file));
      break;
    case DiskContainer::kDynamicVhd:
      disk.store = DynamicVhdStore::Open(std::move(file), SharedAs(disk.bytes), problem);
      break;
    case DiskContainer::kRefused:
      break;
  }
  return disk;
}

}  // namespace dos
