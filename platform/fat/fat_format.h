#pragma once

// Blank FAT12 / FAT16 images: the floppy formats and hard-disk volumes up to 2 GiB.

#include <cstdint>
#include <string>

namespace dos {

/// What a blank image is to be.
struct FormatRequest {
  uint64_t sizeBytes = 0;         // the image file's size
  uint32_t bytesPerSector = 512;  // 512 .. 4096, a power of two
  std::string label;              // the volume label, "" for none
};

/// Reads a size such as "360K", "1.44M", "32M", "2G" or a plain number of bytes into
/// `sizeBytes`. False for a size that is no number or above 2 GiB.
bool ParseImageSize(const std::string& text, uint64_t& sizeBytes);

/// Creates the image file `path` (which must not exist yet): a standard floppy layout for
/// 360K, 720K, 1.2M and 1.44M with 512-byte sectors, otherwise a hard-disk volume, FAT12
/// below 4,085 clusters and FAT16 above. Returns "" or the reason it failed.
std::string FormatImage(const std::string& path, const FormatRequest& request);

}  // namespace dos
