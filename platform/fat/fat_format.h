#pragma once

// Blank FAT images: the floppy formats, and hard-disk volumes of FAT12, FAT16 (up to 2 GiB)
// or FAT32 (up to 2 TiB).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/fat/fat_layout.h"

namespace dos {

/// What a blank image is to be.
struct FormatRequest {
  uint64_t sizeBytes = 0;         // the image file's size
  uint32_t bytesPerSector = 512;  // 512 .. 4096, a power of two
  std::string label;              // the volume label, "" for none
  std::optional<FatType> type;    // chosen by the size when not given
};

/// Reads a size such as "360K", "1.44M", "2.88M", "32M", "2G", "1T" or a plain number of bytes into
/// `sizeBytes`. False for a size that is no number or above 2 TiB.
bool ParseImageSize(const std::string& text, uint64_t& sizeBytes);

/// Creates the image file `path` (which must not exist yet), its size rounded down to whole
/// sectors: a standard floppy layout for 360K, 720K, 1.2M, 1.44M and 2.88M with 512-byte
/// sectors, otherwise a hard-disk volume of the
/// requested type, or by default FAT12 below 16 MiB, FAT16 up to 2 GiB and FAT32 above, with
/// the cluster sizes common for each size. Returns "" or the reason it failed.
std::string FormatImage(const std::string& path, const FormatRequest& request);

}  // namespace dos
