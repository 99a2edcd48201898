/*
 * Turns the raw bytes of a boot sector into a checked FatGeometry and finds where a volume starts
 * in an image. ParseBootSector checks the common fields, derives the regions in disk order, and
 * only from the resulting cluster count decides the FAT type and whether the FAT32 fields apply.
 * LocateVolume tries that same parse on the first sector and turns to the partition table when it
 * fails. Problems come back as text, success as an empty string.
 */
#include "platform/fat/fat_geometry.h"

#include "platform/services/byte_order.h"

namespace dos {

namespace {

// FAT32's extended flags: the low four bits name the active FAT when bit 7 stops mirroring.
constexpr uint32_t kNoMirroring = 0x80;
constexpr uint32_t kActiveFatMask = 0x0F;

bool PowerOfTwo(uint32_t v) {
  return v && !(v & (v - 1));
}

bool IsFatMedia(uint8_t media) {
  return media == 0xF0 || media >= 0xF8;
}

// Checks the fields that every FAT boot sector must have before the layout is derived.
std::string CheckFields(const uint8_t* s) {
  uint32_t bps = LoadLe16(s + 0x0B);
  if (bps < 512 || bps > 4096 || !PowerOfTwo(bps)) return "bad sector size " + std::to_string(bps);
  // PowerOfTwo is false for 0, so the later divisions by the sector and cluster sizes cannot
  // divide by zero.
  if (!PowerOfTwo(s[0x0D]) || s[0x0D] > 128) return "bad cluster size";
  if (LoadLe16(s + 0x0E) == 0) return "no reserved sectors";
  if (s[0x10] == 0 || s[0x10] > 4) return "bad number of FATs";
  if (!IsFatMedia(s[0x15])) return "bad media descriptor";
  return "";
}

// Reads the fields that only FAT32 boot sectors have; "" or why they do not fit.
std::string ParseFat32Fields(const uint8_t* s, FatGeometry& g) {
  if (LoadLe16(s + 0x16) != 0 || g.rootEntryCount != 0)
    return "more clusters than a FAT16 volume can have";
  if (LoadLe16(s + 0x2A) != 0) return "FAT32 version " + std::to_string(LoadLe16(s + 0x2A));
  uint32_t flags = LoadLe16(s + 0x28);
  g.mirrored = !(flags & kNoMirroring);
  g.activeFat = g.mirrored ? 0 : flags & kActiveFatMask;
  if (g.activeFat >= g.fatCount) return "the active FAT does not exist";
  g.rootCluster = LoadLe32(s + 0x2C);
  // IsDataCluster compares with clusterCount, which the caller must therefore have set already.
  if (!g.IsDataCluster(g.rootCluster)) return "bad root directory cluster";
  uint32_t fsInfo = LoadLe16(s + 0x30);
  // A number outside the reserved area counts as no FSInfo sector, and the volume is still
  // accepted.
  g.fsInfoSector = fsInfo > 0 && fsInfo < g.reservedSectors ? fsInfo : 0;
  return "";
}

}  // namespace

std::string ParseBootSector(const uint8_t* s, size_t size, FatGeometry& g) {
  if (size < 512) return "image too small for a boot sector";
  std::string problem = CheckFields(s);
  if (!problem.empty()) return problem;
  g = FatGeometry{};
  g.bytesPerSector = LoadLe16(s + 0x0B);
  g.sectorsPerCluster = s[0x0D];
  g.reservedSectors = LoadLe16(s + 0x0E);
  g.fatCount = s[0x10];
  g.rootEntryCount = LoadLe16(s + 0x11);
  g.sectorsPerFat = LoadLe16(s + 0x16) ? LoadLe16(s + 0x16) : LoadLe32(s + 0x24);
  if (g.sectorsPerFat == 0) return "no sectors in the FAT";
  g.totalSectors = LoadLe16(s + 0x13) ? LoadLe16(s + 0x13) : LoadLe32(s + 0x20);
  // Widened because up to four FATs with a 32-bit sector count can exceed 32 bits; the check
  // against totalSectors bounds the sum before it is narrowed.
  uint64_t rootFirst = g.reservedSectors + uint64_t{g.fatCount} * g.sectorsPerFat;
  uint32_t rootSectors = (g.rootEntryCount * 32 + g.bytesPerSector - 1) / g.bytesPerSector;
  if (rootFirst + rootSectors >= g.totalSectors) return "no room for data clusters";
  g.rootDirFirstSector = static_cast<uint32_t>(rootFirst);
  g.rootDirSectors = rootSectors;
  g.firstDataSector = g.rootDirFirstSector + g.rootDirSectors;
  // A 1.44M floppy has 1 reserved sector, 2 FATs of 9 and 224 root entries: the root starts at
  // sector 19 and takes 14, data starts at 33, and 2880 - 33 leaves 2847 clusters. A partial
  // cluster at the end is dropped.
  g.clusterCount = (g.totalSectors - g.firstDataSector) / g.sectorsPerCluster;
  if (g.clusterCount == 0) return "no data clusters";
  if (g.clusterCount > kMaxFat32Clusters) return "more clusters than a FAT32 volume can have";
  g.type = FatTypeFor(g.clusterCount);
  if (g.type == FatType::kFat32) {
    std::string problem = ParseFat32Fields(s, g);
    if (!problem.empty()) return problem;
  } else if (g.rootEntryCount == 0) {
    return "no root directory";
  }
  uint64_t fatBytes = uint64_t{g.sectorsPerFat} * g.bytesPerSector;
  // The last entry's bytes must be there.
  uint64_t needed = FatEntryOffset(g.type, g.clusterCount + 1) + FatEntrySpan(g.type);
  if (fatBytes < needed) return "FAT too small for the volume";
  return "";
}

std::string LocateVolume(const uint8_t* first, VolumePlace& place) {
  FatGeometry geometry;
  std::string own = ParseBootSector(first, 512, geometry);
  if (own.empty()) {
    place = VolumePlace{};
    return own;
  }
  // The signature is demanded only before the partition table is read; a sector that parsed as a
  // boot sector has been accepted without it.
  if (first[510] != 0x55 || first[511] != 0xAA) return "not a FAT volume (" + own + ")";
  for (int i = 0; i < 4; ++i) {
    const uint8_t* entry = first + 446 + 16 * i;
    uint8_t type = entry[4];
    bool fat = type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E || type == 0x0B ||
               type == 0x0C;
    if (!fat) continue;
    place.offset = uint64_t{LoadLe32(entry + 8)} * 512;
    place.length = uint64_t{LoadLe32(entry + 12)} * 512;
    return "";
  }
  // A boot sector (it starts with a jump) whose fields are wrong: say which.
  bool jump = first[0] == 0xEB || first[0] == 0xE9;
  return jump ? "not a FAT volume (" + own + ")" : "no FAT volume or partition";
}

}  // namespace dos
