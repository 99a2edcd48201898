#pragma once

// The on-disk form of VHD files: the 512-byte footer (a copy of it at offset 0 of a dynamic
// disk), the dynamic disk header, and their big-endian fields and checksums.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dos {

inline constexpr uint64_t kVhdFooterBytes = 512;
inline constexpr uint64_t kVhdHeaderBytes = 1024;
inline constexpr std::string_view kVhdCookie = "conectix";
inline constexpr std::string_view kVhdSparseCookie = "cxsparse";

/// Footer fields.
inline constexpr size_t kVhdDataOffset = 16;   // 8 bytes: where the dynamic header lies
inline constexpr size_t kVhdCurrentSize = 48;  // 8 bytes: the disk's size
inline constexpr size_t kVhdDiskType = 60;
inline constexpr size_t kVhdFooterChecksum = 64;
inline constexpr uint32_t kVhdFixed = 2, kVhdDynamic = 3, kVhdDifferencing = 4;

/// Dynamic header fields.
inline constexpr size_t kVhdTableOffset = 16;  // 8 bytes: where the block allocation table lies
inline constexpr size_t kVhdTableEntries = 28;
inline constexpr size_t kVhdBlockSize = 32;
inline constexpr size_t kVhdHeaderChecksum = 36;
/// A table entry of a block that holds no sectors yet.
inline constexpr uint32_t kVhdUnallocated = 0xFFFFFFFF;

inline uint64_t VhdGet(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

inline void VhdPut(uint8_t* p, int bytes, uint64_t value) {
  for (int i = bytes; i-- > 0; value >>= 8) p[i] = static_cast<uint8_t>(value);
}

/// The one's complement of the sum of the bytes of a footer or header, its checksum field
/// (at `checksumAt`) left out.
inline uint32_t VhdChecksum(const uint8_t* bytes, size_t count, size_t checksumAt) {
  uint32_t sum = 0;
  for (size_t i = 0; i < count; ++i)
    if (i - checksumAt >= 4) sum += bytes[i];
  return ~sum;
}

/// True for a footer with the cookie and a right checksum.
inline bool IsVhdFooter(const uint8_t* footer) {
  return std::string_view(reinterpret_cast<const char*>(footer), kVhdCookie.size()) == kVhdCookie &&
         VhdGet(footer + kVhdFooterChecksum, 4) ==
             VhdChecksum(footer, kVhdFooterBytes, kVhdFooterChecksum);
}

}  // namespace dos
