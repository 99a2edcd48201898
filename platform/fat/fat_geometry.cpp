#include "platform/fat/fat_geometry.h"

namespace dos {

namespace {

constexpr const char* kFat32Reason = "FAT32 volume: only FAT12 and FAT16 volumes are supported";

uint32_t Word(const uint8_t* p) {
  return p[0] | p[1] << 8;
}
uint32_t Long(const uint8_t* p) {
  return Word(p) | Word(p + 2) << 16;
}
bool PowerOfTwo(uint32_t v) {
  return v && !(v & (v - 1));
}

bool IsFatMedia(uint8_t media) {
  return media == 0xF0 || media >= 0xF8;
}

// Checks the fields that every FAT boot sector must have before the layout is derived.
std::string CheckFields(const uint8_t* s) {
  uint32_t bps = Word(s + 0x0B);
  if (bps < 512 || bps > 4096 || !PowerOfTwo(bps)) return "bad sector size " + std::to_string(bps);
  if (!PowerOfTwo(s[0x0D]) || s[0x0D] > 128) return "bad cluster size";
  if (Word(s + 0x0E) == 0) return "no reserved sectors";
  if (s[0x10] == 0 || s[0x10] > 4) return "bad number of FATs";
  if (!IsFatMedia(s[0x15])) return "bad media descriptor";
  if (Word(s + 0x16) == 0 || Word(s + 0x11) == 0) return kFat32Reason;
  return "";
}

}  // namespace

bool IsFat32Reason(const std::string& reason) {
  return reason == kFat32Reason;
}

std::string ParseBootSector(const uint8_t* s, size_t size, FatGeometry& g) {
  if (size < 512) return "image too small for a boot sector";
  std::string problem = CheckFields(s);
  if (!problem.empty()) return problem;
  g = FatGeometry{};
  g.bytesPerSector = Word(s + 0x0B);
  g.sectorsPerCluster = s[0x0D];
  g.reservedSectors = Word(s + 0x0E);
  g.fatCount = s[0x10];
  g.rootEntryCount = Word(s + 0x11);
  g.sectorsPerFat = Word(s + 0x16);
  g.totalSectors = Word(s + 0x13) ? Word(s + 0x13) : Long(s + 0x20);
  g.rootDirFirstSector = g.reservedSectors + g.fatCount * g.sectorsPerFat;
  g.rootDirSectors = (g.rootEntryCount * 32 + g.bytesPerSector - 1) / g.bytesPerSector;
  g.firstDataSector = g.rootDirFirstSector + g.rootDirSectors;
  if (g.firstDataSector >= g.totalSectors) return "no room for data clusters";
  g.clusterCount = (g.totalSectors - g.firstDataSector) / g.sectorsPerCluster;
  if (g.clusterCount == 0) return "no data clusters";
  g.type = FatTypeFor(g.clusterCount);
  if (g.type == FatType::kFat32) return kFat32Reason;
  uint64_t fatBytes = uint64_t{g.sectorsPerFat} * g.bytesPerSector;
  // The last entry's bytes must be there.
  uint64_t needed = FatEntryOffset(g.type, g.clusterCount + 1) + FatEntrySpan(g.type);
  if (fatBytes < needed) return "FAT too small for the volume";
  return "";
}

std::string LocateVolume(const uint8_t* first, VolumePlace& place) {
  FatGeometry geometry;
  std::string own = ParseBootSector(first, 512, geometry);
  if (own.empty() || IsFat32Reason(own)) {
    place = VolumePlace{};
    return own;
  }
  if (first[510] != 0x55 || first[511] != 0xAA) return "not a FAT12 or FAT16 volume (" + own + ")";
  bool fat32Seen = false;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* entry = first + 446 + 16 * i;
    uint8_t type = entry[4];
    if (type == 0x0B || type == 0x0C) fat32Seen = true;
    if (type != 0x01 && type != 0x04 && type != 0x06 && type != 0x0E) continue;
    place.offset = uint64_t{Long(entry + 8)} * 512;
    place.length = uint64_t{Long(entry + 12)} * 512;
    return "";
  }
  if (fat32Seen) return kFat32Reason;
  // A boot sector (it starts with a jump) whose fields are wrong: say which.
  bool jump = first[0] == 0xEB || first[0] == 0xE9;
  return jump ? "not a FAT12 or FAT16 volume (" + own + ")"
              : "no FAT12 or FAT16 volume or partition";
}

}  // namespace dos
