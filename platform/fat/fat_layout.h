#pragma once

// The FAT's own rules, without I/O: which entry width a cluster count gives, where an entry
// lies in the table, how it decodes and encodes, and which values end a chain.

#include <cstddef>
#include <cstdint>

namespace dos {

/// The width of a volume's FAT entries.
enum class FatType { kFat12, kFat16, kFat32 };

/// The largest cluster count that 12-bit FAT entries serve; one more makes a 16-bit FAT.
inline constexpr uint32_t kMaxFat12Clusters = 4086;
/// The largest cluster count of a FAT16 volume; one more makes a FAT32 volume.
inline constexpr uint32_t kMaxFat16Clusters = 65524;
/// The largest cluster count of a FAT32 volume (clusters 2 .. 0x0FFFFFF5).
inline constexpr uint32_t kMaxFat32Clusters = 0x0FFFFFF4;

/// The FAT type of a volume with `clusterCount` data clusters.
FatType FatTypeFor(uint32_t clusterCount);

/// The byte offset in the FAT at which the entry of `cluster` begins.
uint64_t FatEntryOffset(FatType type, uint32_t cluster);

/// How many bytes from FatEntryOffset the entry's value is read from: 2, or 4 on FAT32.
size_t FatEntrySpan(FatType type);

/// The entry of `cluster` from the FatEntrySpan bytes at `at` (28 bits on FAT32).
uint32_t DecodeFatEntry(FatType type, uint32_t cluster, const uint8_t* at);

/// Stores `value` as the entry of `cluster` in the FatEntrySpan bytes at `at`, keeping the
/// neighbour's half byte of a 12-bit entry and the top four bits of a 32-bit one.
void EncodeFatEntry(FatType type, uint32_t cluster, uint32_t value, uint8_t* at);

/// The value that marks the end of a chain.
uint32_t EndOfChainMark(FatType type);

/// True when a decoded entry ends its chain.
bool IsEndOfChain(FatType type, uint32_t value);

/// The value that marks a cluster bad: it belongs to no chain.
uint32_t BadClusterMark(FatType type);

/// FAT32's entry 1 holds the volume's flags: this bit set means it was left clean (every write
/// of the last system that used it completed); clear, other systems check the volume first.
inline constexpr uint32_t kFat32CleanShutdown = 0x08000000;

/// FSInfo counts that say nothing (the free count and next-free hint not kept).
inline constexpr uint32_t kFsInfoUnknown = 0xFFFFFFFF;

/// True when the 512 or more bytes at `sector` carry FAT32's three FSInfo signatures.
bool IsFsInfoSector(const uint8_t* sector);

/// Gives the sector at `sector` the FSInfo signatures, its other bytes kept.
void MarkFsInfoSector(uint8_t* sector);

/// The next-free hint of the FSInfo sector at `sector` (kFsInfoUnknown where it keeps none).
uint32_t FsInfoNextFree(const uint8_t* sector);

/// The free cluster count of the FSInfo sector at `sector` (kFsInfoUnknown where it keeps none).
uint32_t FsInfoFreeCount(const uint8_t* sector);

/// Stores the free cluster count and the next-free hint in the FSInfo sector at `sector`.
void SetFsInfoCounts(uint8_t* sector, uint32_t freeCount, uint32_t nextFree);

}  // namespace dos
