#pragma once

// Disk files of emulators and virtual machines, known by their magic: a fixed VHD (a raw disk
// followed by a 512-byte footer) is a raw disk without its footer; the others hold their
// sectors in a layout of their own and are refused, with the way to reach them as a block
// device.

#include <cstdint>
#include <string>

#include "platform/fat/sector_store.h"

namespace dos {

/// The size of a fixed VHD's footer.
inline constexpr uint64_t kVhdFooterBytes = 512;

/// Looks at the first and last sectors of `store` (the file at `path`). "" for a raw disk,
/// with `diskBytes` its size (a fixed VHD's without the footer); else the reason the disk
/// cannot be used as it is, naming its format and how to connect it as a block device.
[[nodiscard]] std::string CheckDiskContainer(const SectorStore& store, const std::string& path,
                                             uint64_t& diskBytes);

}  // namespace dos
