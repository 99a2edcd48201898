#pragma once

// The layout of a FAT12, FAT16 or FAT32 volume, read from its boot sector, and where the
// volume lies in an image (at offset 0, or in the first FAT primary partition of an MBR).

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/fat/fat_layout.h"

namespace dos {

/// Where the regions of a FAT volume lie, in logical sectors of the volume.
struct FatGeometry {
  uint32_t bytesPerSector = 0;  // 512, 1024, 2048 or 4096
  uint32_t sectorsPerCluster = 0;
  uint32_t reservedSectors = 0;  // the first FAT's first sector
  uint32_t fatCount = 0;
  uint32_t sectorsPerFat = 0;
  uint32_t rootEntryCount = 0;      // 0 on FAT32, whose root is a chain
  uint32_t rootDirFirstSector = 0;  // FAT12 / FAT16: the fixed root directory
  uint32_t rootDirSectors = 0;      // rounded up
  uint32_t firstDataSector = 0;
  uint32_t totalSectors = 0;       // the 16-bit field, or the 32-bit one when that is 0
  uint32_t clusterCount = 0;       // data clusters, numbered 2 .. clusterCount + 1
  FatType type = FatType::kFat12;  // by the cluster count
  uint32_t rootCluster = 0;        // FAT32: the root directory's first cluster
  uint32_t fsInfoSector = 0;       // FAT32: the FSInfo sector, 0 for none
  bool mirrored = true;            // every FAT copy is written; else only the active one
  uint32_t activeFat = 0;          // the copy that is read (and written when not mirrored)

  /// Bytes in one cluster.
  uint32_t ClusterBytes() const { return bytesPerSector * sectorsPerCluster; }
  /// The first sector of data cluster `cluster` (2 .. clusterCount + 1).
  uint32_t ClusterSector(uint32_t cluster) const {
    return firstDataSector + (cluster - 2) * sectorsPerCluster;
  }
  /// The first sector of FAT copy `copy` (0 .. fatCount - 1).
  uint32_t FatCopySector(uint32_t copy) const { return reservedSectors + copy * sectorsPerFat; }
  /// The first sector of the directory that starts at `cluster`, where 0 is the root: FAT12
  /// and FAT16 keep it in sectors of its own, FAT32 in a chain from rootCluster.
  uint32_t DirectorySector(uint32_t cluster) const {
    if (cluster != 0) return ClusterSector(cluster);
    return type == FatType::kFat32 ? ClusterSector(rootCluster) : rootDirFirstSector;
  }
  /// True for a cluster number that names a data cluster.
  bool IsDataCluster(uint32_t cluster) const { return cluster >= 2 && cluster < clusterCount + 2; }
};

/// Reads the geometry from the boot sector `sector` (at least 512 bytes). Returns "" when it
/// describes a FAT12, FAT16 or FAT32 volume, else the reason it does not.
std::string ParseBootSector(const uint8_t* sector, size_t size, FatGeometry& geometry);

/// Where a volume lies in an image, in bytes.
struct VolumePlace {
  uint64_t offset = 0;
  uint64_t length = UINT64_MAX;  // a partition's length; a whole-volume image has no bound
};

/// Finds the volume in an image whose first 512 bytes are `first`: the boot sector itself
/// (offset 0), or the first FAT primary partition of an MBR. Returns "" and the
/// volume's place, or the reason no volume was found.
std::string LocateVolume(const uint8_t* first, VolumePlace& place);

}  // namespace dos
