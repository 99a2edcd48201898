#pragma once

// The volume layer: logical sectors of a FAT12, FAT16 or FAT32 drive through the absolute disk
// services, the volume's layout from its boot sector, cluster chains through the active FAT,
// and the 32-byte directory entry that belongs to a path. It never writes the FAT; the only
// writes are whole sectors of buffers that the caller has changed.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fat/fat_entry.h"
#include "platform/fat/fat_geometry.h"

/// Largest sector the layer handles; bigger sectors leave the volume to the DOS calls.
inline constexpr uint32_t kMaxSectorBytes = 1024;
/// FAT entries at or above this value end a chain (12- and 16-bit ends are widened to it).
inline constexpr uint32_t kEndOfChain = 0x0FFFFFF8;

/// The result of the last lookup.
struct EntryLocation {
  dos::EntrySlot slot;
  uint32_t parentCluster = 0;  // start cluster of the directory searched last; 0 = root
  std::vector<dos::EntrySlot> longNameSlots;  // the entry's long name, first slot on the disk first
};

/// The four one-sector buffers of the mover.
struct SectorBuffers {
  uint8_t fat[kMaxSectorBytes] = {};
  uint8_t bootAndCluster[kMaxSectorBytes] = {};
  uint8_t sourceParent[kMaxSectorBytes] = {};
  uint8_t destinationParent[kMaxSectorBytes] = {};
};

/// The layer's whole state for one run.
struct VolumeState {
  int drive = 0;              // 0 = A:
  bool loaded = false;        // the geometry is that of `drive`
  dos::FatGeometry geometry;  // read once from the boot sector
  SectorBuffers buffers;
  uint32_t fatCacheIndex = 0xFFFFFFFF;  // FAT sector held in buffers.fat, relative to the FAT
  EntryLocation location;
  bool largeDisk = false;  // the packet form of the absolute disk services
};

/// Reads the logical sector `sector` of the volume's drive into the one-sector `buffer`; 0, or
/// -1 on failure.
[[nodiscard]] int ReadSector(const VolumeState& volume, uint32_t sector, uint8_t* buffer);

/// Writes the one-sector `buffer` to the logical sector `sector` of the volume's drive; 0, or -1
/// on failure.
[[nodiscard]] int WriteSector(const VolumeState& volume, uint32_t sector, const uint8_t* buffer);

/// As ReadSector, for the first sector of the directory at `cluster` (0 = the root).
[[nodiscard]] int ReadFirstSector(const VolumeState& volume, uint32_t cluster, uint8_t* buffer);

/// As WriteSector, for the first sector of the directory at `cluster` (0 = the root).
[[nodiscard]] int WriteFirstSector(const VolumeState& volume, uint32_t cluster,
                                   const uint8_t* buffer);

/// Loads the geometry of `drive` (0 = A), once for each drive in turn; 0, or -1 when the volume
/// cannot be handled directly.
[[nodiscard]] int LoadVolumeGeometry(VolumeState& volume, int drive);

/// Drops the cached FAT sector; called whenever DOS may have changed the FAT.
void ForgetFatCache(VolumeState& volume);

/// The FAT entry of `cluster` (every end of chain as kEndOfChain); ends the program on a read
/// failure.
uint32_t NextCluster(VolumeState& volume, uint32_t cluster);

/// Finds `component` (ends at `\` or the end) in the directory at `dirCluster` (0 = root);
/// 0 with the entry's sector in `buffer` and its place in the location, or -1.
[[nodiscard]] int FindDirEntry(VolumeState& volume, const char* component, uint32_t dirCluster,
                               uint8_t* buffer);

/// Finds the entry that names the directory starting at `cluster` in the directory at
/// `dirCluster` (0 = root); 0 with it as FindDirEntry leaves it, or -1 (nothing printed).
[[nodiscard]] int FindDirectoryEntry(VolumeState& volume, uint32_t cluster, uint32_t dirCluster,
                                     uint8_t* buffer);

/// The full path ("C:\A\B\") of the directory at `cluster`, followed up by its ".." entries;
/// empty when the way up breaks. Overwrites the location.
[[nodiscard]] std::string DirectoryPath(VolumeState& volume, uint32_t cluster);

/// Finds the entry of the full path `fullPath`; -1 not found, 1 when a directory on the way
/// starts at `guardCluster`, 0 found (entry in `buffer`, its parent in the location).
[[nodiscard]] int WalkPath(VolumeState& volume, const char* fullPath, uint32_t guardCluster,
                           uint8_t* buffer);

/// The start cluster of the directory entry at byte `offset` of `sector` (with its high word
/// on FAT32).
uint32_t EntryStartCluster(const VolumeState& volume, const uint8_t* sector, uint32_t offset);

/// Sets the start cluster of the directory entry at byte `offset` of `sector`.
void SetEntryStartCluster(const VolumeState& volume, uint8_t* sector, uint32_t offset,
                          uint32_t cluster);
