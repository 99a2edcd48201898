#pragma once

// Multi-byte fields of on-disk records: little-endian in FAT volumes, partition tables and help
// files, big-endian in disk containers.

#include <cstdint>

namespace dos {

/// The 16-bit little-endian value at `p`.
constexpr uint16_t LoadLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

/// The 32-bit little-endian value at `p`.
constexpr uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{LoadLe16(p)} | uint32_t{LoadLe16(p + 2)} << 16;
}

/// Writes `value` at `p`, little-endian.
constexpr void StoreLe16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

/// Writes `value` at `p`, little-endian.
constexpr void StoreLe32(uint8_t* p, uint32_t value) {
  StoreLe16(p, static_cast<uint16_t>(value));
  StoreLe16(p + 2, static_cast<uint16_t>(value >> 16));
}

/// The 32-bit big-endian value at `p`.
constexpr uint32_t LoadBe32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace dos
