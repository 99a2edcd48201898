#pragma once

// The sector writes that move a directory by its entries: each changes entries in one of the
// volume layer's one-sector buffers and writes the sector back, long-name slots in other
// sectors first, so that an interruption leaves no slot without its entry.

#include <cstdint>

#include "mover/volume.h"
#include "platform/fat/fat_entry.h"

/// Where a directory's ".." entry lies in its first sector, after its "." entry.
inline constexpr uint32_t kDotDotOffset = dos::kEntryBytes;

/// True when the first sector of a directory opens with its "." and ".." entries.
[[nodiscard]] bool HasDotEntries(const VolumeState& volume, const uint8_t* sector,
                                 uint32_t ownCluster);

/// True when `cluster` is the root (0) or the first cluster of a directory.
[[nodiscard]] bool IsDirectoryStart(const VolumeState& volume, uint32_t cluster);

/// Gives the entry at `source` (its sector in the source-parent buffer) the name `key` and
/// deletes its long-name slots; 0, or -1 when a sector could not be read or written.
[[nodiscard]] int RenameEntry(VolumeState& volume, const EntryLocation& source,
                              const dos::NameKey& key);

/// Writes the moved directory's first sector (in the boot-and-cluster buffer) with ".." naming
/// `parent`; 0, or -1 when the disk refuses.
[[nodiscard]] int WriteParentPointer(VolumeState& volume, uint32_t cluster, uint32_t parent);

/// Makes the placeholder at `target` (its sector in the destination-parent buffer) the entry
/// of the directory at `cluster`, dated now; 0, or -1 when the disk refuses.
[[nodiscard]] int WriteNewEntry(VolumeState& volume, const EntryLocation& target, uint32_t cluster);

/// Deletes the entry at `source` (its sector in the source-parent buffer) and its long-name
/// slots; 0, or -1 when a sector could not be read or written.
[[nodiscard]] int DeleteEntry(VolumeState& volume, const EntryLocation& source);
