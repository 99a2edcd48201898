#include "platform/fat/fat_format.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/fat/fat_entry.h"
#include "platform/fat/fat_geometry.h"
#include "platform/fat/fat_layout.h"
#include "platform/services/byte_order.h"
#include "platform/services/dos_time.h"

namespace dos {

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kMaxImageBytes = uint64_t{2} << 40;
// FAT12 and FAT16 volumes: 65,524 clusters of at most 32 KiB.
constexpr uint64_t kMaxFat16Bytes = 2 * kGiB;
// FAT32's reserved area: the boot sector, FSInfo, and their backups from sector 6.
constexpr uint32_t kFat32Reserved = 32, kFsInfoSector = 1, kBackupBootSector = 6;
constexpr uint32_t kFat32RootCluster = 2;

/// The BIOS parameter block values of a layout.
struct Layout {
  uint32_t bytesPerSector = 512;
  uint32_t sectorsPerCluster = 1;
  uint32_t reservedSectors = 1;
  uint32_t fatCount = 2;
  uint32_t rootEntries = 512;
  uint32_t sectorsPerFat = 0;
  uint32_t totalSectors = 0;
  uint8_t media = 0xF8;
  uint32_t sectorsPerTrack = 63;
  uint32_t heads = 255;
  FatType type = FatType::kFat16;
};

struct Floppy {
  uint64_t bytes;
  uint32_t sectorsPerCluster, rootEntries, sectorsPerFat;
  uint8_t media;
  uint32_t sectorsPerTrack;
};

constexpr Floppy kFloppies[] = {
    {368640, 2, 112, 2, 0xFD, 9},   {737280, 2, 112, 3, 0xF9, 9},   {1228800, 1, 224, 7, 0xF9, 15},
    {1474560, 1, 224, 9, 0xF0, 18}, {2949120, 2, 240, 9, 0xF0, 36},
};

uint32_t RootSectors(const Layout& l) {
  return (l.rootEntries * 32 + l.bytesPerSector - 1) / l.bytesPerSector;
}

uint64_t MetaSectors(const Layout& l) {
  return l.reservedSectors + uint64_t{l.fatCount} * l.sectorsPerFat + RootSectors(l);
}

uint32_t Clusters(const Layout& l) {
  uint64_t meta = MetaSectors(l);
  return meta >= l.totalSectors
             ? 0
             : static_cast<uint32_t>((l.totalSectors - meta) / l.sectorsPerCluster);
}

uint32_t FatSectorsNeeded(const Layout& l) {
  uint64_t entries = uint64_t{Clusters(l)} + 2;
  uint64_t bytes = l.type == FatType::kFat12   ? (entries * 3 + 1) / 2
                   : l.type == FatType::kFat16 ? entries * 2
                                               : entries * 4;
  return static_cast<uint32_t>((bytes + l.bytesPerSector - 1) / l.bytesPerSector);
}

// Sizes the FAT for the clusters it must describe. The two settle within a few rounds, or
// swing between two sizes a sector apart: then the larger, which has room for every entry.
void FitFat(Layout& l) {
  l.sectorsPerFat = 1;
  for (int round = 0; round < 16; ++round) {
    uint32_t needed = FatSectorsNeeded(l);
    if (needed == l.sectorsPerFat) return;
    l.sectorsPerFat = needed;
  }
  while (FatSectorsNeeded(l) > l.sectorsPerFat) ++l.sectorsPerFat;
}

// The cluster size that DOS's own format gives a hard disk of this size, in bytes.
uint32_t Fat16ClusterBytes(uint64_t bytes) {
  if (bytes <= 128 * kMiB) return 2048;
  if (bytes <= 256 * kMiB) return 4096;
  if (bytes <= 512 * kMiB) return 8192;
  if (bytes <= 1024 * kMiB) return 16384;
  return 32768;
}

// The cluster size that common tools give a FAT32 volume of this size, in bytes.
uint32_t Fat32ClusterBytes(uint64_t bytes) {
  if (bytes <= 260 * kMiB) return 512;
  if (bytes <= 8 * kGiB) return 4096;
  if (bytes <= 16 * kGiB) return 8192;
  if (bytes <= 32 * kGiB) return 16384;
  return 32768;
}

// Below 16 MiB a FAT12 volume with the smallest cluster that keeps under 4,085 clusters;
// the count stays clear of 4,085 .. 4,086, where FAT-type rules of other tools differ.
void FitFat12(Layout& l) {
  for (l.sectorsPerCluster = 1; l.sectorsPerCluster < 128; l.sectorsPerCluster *= 2) {
    FitFat(l);
    if (Clusters(l) < 4085) break;
  }
}

void FitFat16(Layout& l, uint64_t bytes) {
  l.sectorsPerCluster = std::max<uint32_t>(1, Fat16ClusterBytes(bytes) / l.bytesPerSector);
  FitFat(l);
  if (Clusters(l) > kMaxFat16Clusters) {
    // The largest sizes hold more sectors than 65,524 clusters address: the rest stays unused.
    l.totalSectors =
        static_cast<uint32_t>(MetaSectors(l) + uint64_t{kMaxFat16Clusters} * l.sectorsPerCluster);
  }
}

void FitFat32(Layout& l, uint64_t bytes) {
  l.reservedSectors = kFat32Reserved;
  l.rootEntries = 0;
  l.sectorsPerCluster = std::max<uint32_t>(1, Fat32ClusterBytes(bytes) / l.bytesPerSector);
  FitFat(l);
}

Layout HardDiskLayout(uint64_t bytes, uint32_t bps, FatType type) {
  Layout l;
  l.bytesPerSector = bps;
  l.totalSectors = static_cast<uint32_t>(std::min<uint64_t>(bytes / bps, 0xFFFFFFFF));
  l.type = type;
  switch (type) {
    case FatType::kFat12:
      FitFat12(l);
      break;
    case FatType::kFat16:
      FitFat16(l, bytes);
      break;
    case FatType::kFat32:
      FitFat32(l, bytes);
      break;
  }
  return l;
}

FatType DefaultType(uint64_t bytes) {
  if (bytes < 16 * kMiB) return FatType::kFat12;
  return bytes <= kMaxFat16Bytes ? FatType::kFat16 : FatType::kFat32;
}

int TypeBits(FatType type) {
  return type == FatType::kFat12 ? 12 : type == FatType::kFat16 ? 16 : 32;
}

// "" when the layout's cluster count is one that its FAT type has.
std::string CheckClusterCount(const Layout& l) {
  uint32_t clusters = Clusters(l);
  if (clusters < 16) return "the size is too small for a FAT volume";
  if (FatTypeFor(clusters) == l.type) return "";
  bool small = l.type == FatType::kFat32 || (l.type == FatType::kFat16 && clusters <= 4086);
  return std::string("the size is too ") + (small ? "small" : "large") + " for a FAT" +
         std::to_string(TypeBits(l.type)) + " volume";
}

bool FloppyLayout(uint64_t bytes, uint32_t bps, Layout& l) {
  if (bps != 512) return false;
  for (const Floppy& f : kFloppies) {
    if (f.bytes != bytes) continue;
    l = Layout{};
    l.sectorsPerCluster = f.sectorsPerCluster;
    l.rootEntries = f.rootEntries;
    l.sectorsPerFat = f.sectorsPerFat;
    l.media = f.media;
    l.sectorsPerTrack = f.sectorsPerTrack;
    l.heads = 2;
    l.totalSectors = static_cast<uint32_t>(bytes / 512);
    l.type = FatType::kFat12;
    return true;
  }
  return false;
}

std::vector<uint8_t> BootSector(const Layout& l, const std::string& label, bool floppy) {
  std::vector<uint8_t> s(l.bytesPerSector);
  bool fat32 = l.type == FatType::kFat32;
  const uint8_t jump[] = {0xEB, static_cast<uint8_t>(fat32 ? 0x58 : 0x3C), 0x90};
  std::memcpy(s.data(), jump, 3);
  std::memcpy(s.data() + 3, "TESSARY ", 8);
  StoreLe16(&s[0x0B], l.bytesPerSector);
  s[0x0D] = static_cast<uint8_t>(l.sectorsPerCluster);
  StoreLe16(&s[0x0E], l.reservedSectors);
  s[0x10] = static_cast<uint8_t>(l.fatCount);
  StoreLe16(&s[0x11], l.rootEntries);
  bool small = l.totalSectors <= 0xFFFF && !fat32;
  StoreLe16(&s[0x13], small ? l.totalSectors : 0);
  s[0x15] = l.media;
  StoreLe16(&s[0x16], fat32 ? 0 : l.sectorsPerFat);
  StoreLe16(&s[0x18], l.sectorsPerTrack);
  StoreLe16(&s[0x1A], l.heads);
  StoreLe32(&s[0x20], small ? 0 : l.totalSectors);
  // FAT32 puts its own fields first; the fields that follow them are those of FAT12/FAT16.
  size_t extended = 0x24;
  if (fat32) {
    StoreLe32(&s[0x24], l.sectorsPerFat);
    StoreLe32(&s[0x2C], kFat32RootCluster);
    StoreLe16(&s[0x30], kFsInfoSector);
    StoreLe16(&s[0x32], kBackupBootSector);
    extended = 0x40;
  }
  s[extended] = floppy ? 0x00 : 0x80;
  s[extended + 2] = 0x29;
  StoreLe32(&s[extended + 3], static_cast<uint32_t>(std::time(nullptr)));
  std::string name = label.empty() ? "NO NAME" : label;
  name.resize(11, ' ');
  std::memcpy(&s[extended + 7], name.data(), 11);
  const char* kinds[] = {"FAT12   ", "FAT16   ", "FAT32   "};
  std::memcpy(&s[extended + 18], kinds[static_cast<int>(l.type)], 8);
  // Code that a PC runs when it boots from the volume: stop.
  const uint8_t halt[] = {0xFA, 0xF4, 0xEB, 0xFD};
  std::memcpy(&s[extended + 26], halt, sizeof halt);
  s[510] = 0x55, s[511] = 0xAA;
  return s;
}

// FAT32's FSInfo sector: every cluster free but the root's, the search starting after it.
std::vector<uint8_t> FsInfoSector(const Layout& l) {
  std::vector<uint8_t> s(l.bytesPerSector);
  MarkFsInfoSector(s.data());
  SetFsInfoCounts(s.data(), Clusters(l) - 1, kFat32RootCluster + 1);
  return s;
}

std::vector<uint8_t> FirstFatSector(const Layout& l) {
  std::vector<uint8_t> s(l.bytesPerSector);
  s[0] = l.media;
  s[1] = 0xFF, s[2] = 0xFF;
  if (l.type == FatType::kFat16) s[3] = 0xFF;
  if (l.type == FatType::kFat32) {
    // Entries 0 and 1 reserved, entry 2 the root directory's one cluster.
    StoreLe32(&s[0], 0x0FFFFF00 | l.media);
    StoreLe32(&s[4], 0x0FFFFFFF);
    StoreLe32(&s[8], EndOfChainMark(FatType::kFat32));
  }
  return s;
}

// What fsck.fat accepts: no leading blank, and no first byte that marks a free entry.
bool ValidLabel(const std::string& label) {
  if (label.size() > 11 || label.starts_with(' ') || label.starts_with('\xE5')) return false;
  for (char c : label) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::strchr("\"*+,./:;<=>?[\\]|", c) || (u >= 'a' && u <= 'z')) return false;
  }
  return true;
}

// The layout for `sizeBytes` (whole sectors); "" or why there is none.
std::string ChooseLayout(const FormatRequest& request, uint64_t sizeBytes, Layout& layout,
                         bool& floppy) {
  uint32_t bps = request.bytesPerSector;
  floppy = !request.type && FloppyLayout(sizeBytes, bps, layout);
  if (floppy) return "";
  FatType type = request.type.value_or(DefaultType(sizeBytes));
  if (type != FatType::kFat32 && sizeBytes > kMaxFat16Bytes)
    return "FAT12 and FAT16 volumes are at most 2 GiB";
  layout = HardDiskLayout(sizeBytes, bps, type);
  return CheckClusterCount(layout);
}

}  // namespace

bool ParseImageSize(const std::string& text, uint64_t& sizeBytes) {
  char* end = nullptr;
  errno = 0;
  double number = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || errno || !(number > 0)) return false;
  std::string unit = end;
  double scale = unit.empty()                 ? 1
                 : unit == "K" || unit == "k" ? 1024
                 : unit == "M" || unit == "m" ? kMiB
                 : unit == "G" || unit == "g" ? kGiB
                 : unit == "T" || unit == "t" ? 1024.0 * kGiB
                                              : 0;
  if (scale == 0) return false;
  double bytes = number * scale;
  if (bytes > static_cast<double>(kMaxImageBytes)) return false;
  // 2.88M, 1.44M and 1.2M name the floppy formats, whose sizes are counted in KiB.
  if (unit == "M" || unit == "m") {
    if (text == "2.88M" || text == "2.88m") bytes = 2949120;
    if (text == "1.44M" || text == "1.44m") bytes = 1474560;
    if (text == "1.2M" || text == "1.2m") bytes = 1228800;
  }
  sizeBytes = static_cast<uint64_t>(std::llround(bytes));
  return true;
}

std::string FormatImage(const std::string& path, const FormatRequest& request) {
  uint32_t bps = request.bytesPerSector;
  if (bps < 512 || bps > 4096 || (bps & (bps - 1)))
    return "the sector size must be 512, 1024, 2048 or 4096";
  if (!ValidLabel(request.label))
    return "the label must be at most 11 upper-case DOS characters, not beginning with a blank";
  if (request.sizeBytes > kMaxImageBytes) return "images are at most 2 TiB";
  // An image holds whole sectors: what is left of the size beyond the last one is dropped.
  uint64_t sizeBytes = request.sizeBytes / bps * bps;
  Layout layout;
  bool floppy = false;
  std::string problem = ChooseLayout(request, sizeBytes, layout, floppy);
  if (!problem.empty()) return problem;

  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::string("cannot create the image: ") + std::strerror(errno);
  auto put = [&](uint64_t sector, const std::vector<uint8_t>& bytes) {
    return pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(sector * bps)) ==
           static_cast<ssize_t>(bytes.size());
  };
  std::vector<uint8_t> boot = BootSector(layout, request.label, floppy);
  bool ok = ftruncate(fd, static_cast<off_t>(sizeBytes)) == 0 && put(0, boot);
  if (ok && layout.type == FatType::kFat32) {
    std::vector<uint8_t> fsInfo = FsInfoSector(layout);
    ok = put(kFsInfoSector, fsInfo) && put(kBackupBootSector, boot) &&
         put(kBackupBootSector + kFsInfoSector, fsInfo);
  }
  for (uint32_t copy = 0; ok && copy < layout.fatCount; ++copy)
    ok =
        put(layout.reservedSectors + uint64_t{copy} * layout.sectorsPerFat, FirstFatSector(layout));
  if (ok && !request.label.empty()) {
    NameKey key;
    key.fill(' ');
    std::memcpy(key.data(), request.label.data(), request.label.size());
    uint16_t date = 0, time = 0;
    DosStampFromTime(std::time(nullptr), date, time);
    FatEntry entry = MakeEntry(key, 0x08, date, time);
    std::vector<uint8_t> root(bps);
    std::memcpy(root.data(), entry.bytes, 32);
    // The fixed root, or on FAT32 the first sector of cluster 2: both follow the FATs.
    ok = put(layout.reservedSectors + uint64_t{layout.fatCount} * layout.sectorsPerFat, root);
  }
  int error = errno;
  if (close(fd) != 0 && ok) ok = false, error = errno;
  if (ok) return "";
  unlink(path.c_str());
  return std::string("cannot write the image: ") + std::strerror(error);
}

}  // namespace dos
