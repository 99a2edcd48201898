#pragma once

// Which volume of a disk a drive uses: the boot sector at offset 0, a partition of the MBR
// (the four primary entries, then the logical partitions in the chain of extended boot
// records), or a volume at a byte offset given in the drive's entry.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fat/byte_store.h"
#include "platform/fat/fat_geometry.h"

namespace dos {

/// One partition of an MBR disk.
struct Partition {
  int number = 0;  // 1 to 4 the primary entries, 5 on the logical partitions in chain order
  uint8_t type = 0;
  uint64_t offset = 0;  // bytes from the start of the disk
  uint64_t length = 0;  // bytes
};

/// Which volume of a medium a drive wants.
struct VolumeChoice {
  int partition = 0;  // 0: the volume at offset 0, else the first FAT primary partition
  bool hasOffset = false;
  uint64_t offset = 0;  // bytes; the volume there, whatever the partition table says
};

/// True for the types of an extended partition (05, 0F, 85).
bool IsExtendedType(uint8_t type);

/// The partitions of the disk on `store` whose first sector is `first` (512 bytes with the MBR
/// signature), counted in sectors of `sectorBytes`. "" or the reason the table cannot be read
/// in full: a GPT disk, more than one extended partition (`partitions` then empty), or an
/// extended boot record that loops, lies outside the disk or lacks its signature (`partitions`
/// then holds those before it, which are usable).
[[nodiscard]] std::string ReadPartitions(const ByteStore& store, const uint8_t* first,
                                         uint32_t sectorBytes, std::vector<Partition>& partitions);

/// Where on `store` the volume that `choice` names lies: "" and its place, or why there is
/// none. A partition used must lie inside the medium and overlap no other partition.
[[nodiscard]] std::string ChooseVolume(const ByteStore& store, const VolumeChoice& choice,
                                       VolumePlace& place);

}  // namespace dos
