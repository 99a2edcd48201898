#include "platform/fat/fat_format.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/services/dos_time.h"
#include "platform/fat/fat_entry.h"
#include "platform/fat/fat_geometry.h"

namespace dos {

namespace {

constexpr uint64_t kMaxImageBytes = uint64_t{2} << 30;
constexpr uint64_t kMiB = uint64_t{1} << 20;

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
  bool fat12 = false;
};

struct Floppy {
  uint64_t bytes;
  uint32_t sectorsPerCluster, rootEntries, sectorsPerFat;
  uint8_t media;
  uint32_t sectorsPerTrack;
};

constexpr Floppy kFloppies[] = {
    {368640, 2, 112, 2, 0xFD, 9},
    {737280, 2, 112, 3, 0xF9, 9},
    {1228800, 1, 224, 7, 0xF9, 15},
    {1474560, 1, 224, 9, 0xF0, 18},
};

uint32_t RootSectors(const Layout& l) {
  return (l.rootEntries * 32 + l.bytesPerSector - 1) / l.bytesPerSector;
}

uint32_t Clusters(const Layout& l) {
  uint64_t meta = l.reservedSectors + uint64_t{l.fatCount} * l.sectorsPerFat + RootSectors(l);
  return meta >= l.totalSectors
             ? 0
             : static_cast<uint32_t>((l.totalSectors - meta) / l.sectorsPerCluster);
}

// Sizes the FAT for the clusters it must describe (the two settle within a few rounds).
void FitFat(Layout& l) {
  l.sectorsPerFat = 1;
  for (int round = 0; round < 16; ++round) {
    uint64_t entries = uint64_t{Clusters(l)} + 2;
    uint64_t bytes = l.fat12 ? (entries * 3 + 1) / 2 : entries * 2;
    uint32_t needed = static_cast<uint32_t>((bytes + l.bytesPerSector - 1) / l.bytesPerSector);
    if (needed == l.sectorsPerFat) return;
    l.sectorsPerFat = needed;
  }
}

// The cluster size that DOS's own format gives a hard disk of this size, in bytes.
uint32_t Fat16ClusterBytes(uint64_t bytes) {
  if (bytes <= 128 * kMiB) return 2048;
  if (bytes <= 256 * kMiB) return 4096;
  if (bytes <= 512 * kMiB) return 8192;
  if (bytes <= 1024 * kMiB) return 16384;
  return 32768;
}

Layout HardDiskLayout(uint64_t bytes, uint32_t bps) {
  Layout l;
  l.bytesPerSector = bps;
  l.totalSectors = static_cast<uint32_t>(bytes / bps);
  // Below 16 MiB a FAT12 volume with the smallest cluster that keeps under 4,085 clusters;
  // the count stays clear of 4,085 .. 4,086, where FAT-type rules of other tools differ.
  l.fat12 = bytes < 16 * kMiB;
  if (l.fat12) {
    for (l.sectorsPerCluster = 1; l.sectorsPerCluster < 128; l.sectorsPerCluster *= 2) {
      FitFat(l);
      if (Clusters(l) < 4085) break;
    }
  } else {
    l.sectorsPerCluster = std::max<uint32_t>(1, Fat16ClusterBytes(bytes) / bps);
    FitFat(l);
  }
  if (!l.fat12 && Clusters(l) > kMaxFat16Clusters) {
    // The largest sizes hold more sectors than 65,524 clusters address: the rest stays unused.
    uint64_t meta = l.reservedSectors + uint64_t{l.fatCount} * l.sectorsPerFat + RootSectors(l);
    l.totalSectors =
        static_cast<uint32_t>(meta + uint64_t{kMaxFat16Clusters} * l.sectorsPerCluster);
  }
  return l;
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
    l.fat12 = true;
    return true;
  }
  return false;
}

void PutWord(uint8_t* p, uint32_t v) {
  p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF;
}
void PutLong(uint8_t* p, uint32_t v) {
  PutWord(p, v & 0xFFFF), PutWord(p + 2, v >> 16);
}

std::vector<uint8_t> BootSector(const Layout& l, const std::string& label, bool floppy) {
  std::vector<uint8_t> s(l.bytesPerSector);
  const uint8_t jump[] = {0xEB, 0x3C, 0x90};
  std::memcpy(s.data(), jump, 3);
  std::memcpy(s.data() + 3, "TESSARY ", 8);
  PutWord(&s[0x0B], l.bytesPerSector);
  s[0x0D] = static_cast<uint8_t>(l.sectorsPerCluster);
  PutWord(&s[0x0E], l.reservedSectors);
  s[0x10] = static_cast<uint8_t>(l.fatCount);
  PutWord(&s[0x11], l.rootEntries);
  PutWord(&s[0x13], l.totalSectors <= 0xFFFF ? l.totalSectors : 0);
  s[0x15] = l.media;
  PutWord(&s[0x16], l.sectorsPerFat);
  PutWord(&s[0x18], l.sectorsPerTrack);
  PutWord(&s[0x1A], l.heads);
  PutLong(&s[0x20], l.totalSectors <= 0xFFFF ? 0 : l.totalSectors);
  s[0x24] = floppy ? 0x00 : 0x80;
  s[0x26] = 0x29;
  PutLong(&s[0x27], static_cast<uint32_t>(std::time(nullptr)));
  std::string name = label.empty() ? "NO NAME" : label;
  name.resize(11, ' ');
  std::memcpy(&s[0x2B], name.data(), 11);
  std::memcpy(&s[0x36], l.fat12 ? "FAT12   " : "FAT16   ", 8);
  // Code that a PC runs when it boots from the volume: stop.
  const uint8_t halt[] = {0xFA, 0xF4, 0xEB, 0xFD};
  std::memcpy(&s[0x3E], halt, sizeof halt);
  s[510] = 0x55, s[511] = 0xAA;
  return s;
}

std::vector<uint8_t> FirstFatSector(const Layout& l) {
  std::vector<uint8_t> s(l.bytesPerSector);
  s[0] = l.media;
  s[1] = 0xFF, s[2] = 0xFF;
  if (!l.fat12) s[3] = 0xFF;
  return s;
}

bool ValidLabel(const std::string& label) {
  if (label.size() > 11) return false;
  for (char c : label) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::strchr("\"*+,./:;<=>?[\\]|", c) || (u >= 'a' && u <= 'z')) return false;
  }
  return true;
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
                 : unit == "G" || unit == "g" ? 1024.0 * kMiB
                                              : 0;
  if (scale == 0) return false;
  double bytes = number * scale;
  if (bytes > static_cast<double>(kMaxImageBytes)) return false;
  // 1.44M and 1.2M name the floppy formats, whose sizes are counted in KiB.
  if (unit == "M" || unit == "m") {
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
  if (!ValidLabel(request.label)) return "the label must be at most 11 upper-case DOS characters";
  if (request.sizeBytes > kMaxImageBytes) return "images are at most 2 GiB";
  Layout layout;
  bool floppy = FloppyLayout(request.sizeBytes, bps, layout);
  if (!floppy) layout = HardDiskLayout(request.sizeBytes, bps);
  if (Clusters(layout) < 16) return "the size is too small for a FAT volume";

  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::string("cannot create the image: ") + std::strerror(errno);
  auto put = [&](uint64_t sector, const std::vector<uint8_t>& bytes) {
    return pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(sector * bps)) ==
           static_cast<ssize_t>(bytes.size());
  };
  bool ok = ftruncate(fd, static_cast<off_t>(request.sizeBytes)) == 0 &&
            put(0, BootSector(layout, request.label, floppy));
  for (uint32_t copy = 0; ok && copy < layout.fatCount; ++copy)
    ok = put(layout.reservedSectors + copy * layout.sectorsPerFat, FirstFatSector(layout));
  if (ok && !request.label.empty()) {
    NameKey key;
    key.fill(' ');
    std::memcpy(key.data(), request.label.data(), request.label.size());
    uint16_t date = 0, time = 0;
    DosStampFromTime(std::time(nullptr), date, time);
    FatEntry entry = MakeEntry(key, 0x08, date, time);
    std::vector<uint8_t> root(bps);
    std::memcpy(root.data(), entry.bytes, 32);
    ok = put(layout.reservedSectors + layout.fatCount * layout.sectorsPerFat, root);
  }
  int error = errno;
  if (close(fd) != 0 && ok) ok = false, error = errno;
  if (ok) return "";
  unlink(path.c_str());
  return std::string("cannot write the image: ") + std::strerror(error);
}

}  // namespace dos
