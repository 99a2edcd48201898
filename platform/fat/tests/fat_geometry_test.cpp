/*
 * Checks how a FAT boot sector and a partition table are turned into sector numbers, without
 * touching a file. The tests fill a Bpb, let BootSector or Fat32BootSector lay it out as 512 raw
 * bytes, and hand those to ParseBootSector. An empty string means the sector was accepted and the
 * geometry can be read; any other result is the reason for refusal, compared word for word.
 * LocateVolume comes a step earlier: it tells from sector 0 where on the disk the volume begins
 * and how long it may be.
 */
#include "platform/fat/fat_geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace dos {
namespace {

// Unchanged, the fields describe a valid floppy of 2,880 sectors, so a test sets only what it is
// about. They are wider than their places in the boot sector: a value that does not fit is cut by
// BootSector without notice.
struct Bpb {
  uint32_t bytesPerSector = 512;
  uint32_t sectorsPerCluster = 1;
  uint32_t reserved = 1;
  uint32_t fats = 2;
  uint32_t rootEntries = 224;
  // A volume gives its size in one of two fields: 16 bits here, or total32 with this one at zero.
  uint32_t total16 = 2880;
  uint32_t total32 = 0;
  uint32_t sectorsPerFat = 9;
  uint8_t media = 0xF0;
};

// Stores the low 16 bits, low byte first, and drops the rest: 2880 (0x0B40) becomes 40 0B. Going
// byte by byte also allows odd offsets such as 0x0B.
void PutWord(uint8_t* p, uint32_t v) {
  p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF;
}

// The buffer is 512 bytes even when bytesPerSector says otherwise, since the fields and the
// signature lie within the first 512. Bytes not set here stay zero, among them the FAT32 fields
// from 0x24 on.
std::vector<uint8_t> BootSector(const Bpb& b) {
  std::vector<uint8_t> s(512);
  s[0] = 0xEB, s[1] = 0x3C, s[2] = 0x90;
  PutWord(&s[0x0B], b.bytesPerSector);
  s[0x0D] = static_cast<uint8_t>(b.sectorsPerCluster);
  PutWord(&s[0x0E], b.reserved);
  s[0x10] = static_cast<uint8_t>(b.fats);
  PutWord(&s[0x11], b.rootEntries);
  PutWord(&s[0x13], b.total16);
  s[0x15] = b.media;
  PutWord(&s[0x16], b.sectorsPerFat);
  // The 32-bit total goes in as two words, low word first, because PutWord keeps only 16 bits.
  PutWord(&s[0x20], b.total32 & 0xFFFF);
  PutWord(&s[0x22], b.total32 >> 16);
  s[510] = 0x55, s[511] = 0xAA;
  return s;
}

TEST(FatGeometry, FloppyLayout) {
  FatGeometry g;
  auto boot = BootSector({});
  ASSERT_EQ(ParseBootSector(boot.data(), boot.size(), g), "");
  // One reserved sector and two FATs of 9 put the root at 1 + 18 = 19. Its 224 entries of 32 bytes
  // fill 14 sectors, so data starts at 33 and 2880 - 33 = 2847 clusters remain.
  EXPECT_EQ(g.rootDirFirstSector, 19u);
  EXPECT_EQ(g.rootDirSectors, 14u);
  EXPECT_EQ(g.firstDataSector, 33u);
  EXPECT_EQ(g.clusterCount, 2847u);
  EXPECT_EQ(g.type, FatType::kFat12);
  // Cluster numbers start at 2, so cluster 2 is the first data sector and cluster 5 lies three
  // further on, at 36.
  EXPECT_EQ(g.ClusterSector(2), 33u);
  EXPECT_EQ(g.FatCopySector(0), 1u);
  EXPECT_EQ(g.FatCopySector(1), 10u);
  // The root keeps sectors of its own; any other directory begins at its cluster.
  EXPECT_EQ(g.DirectorySector(0), 19u);
  EXPECT_EQ(g.DirectorySector(5), 36u);
}

TEST(FatGeometry, RootSectorsAreRoundedUp) {
  Bpb b;
  b.bytesPerSector = 2048;
  b.rootEntries = 112;
  b.total16 = 720;
  b.sectorsPerFat = 2;
  FatGeometry g;
  auto boot = BootSector(b);
  ASSERT_EQ(ParseBootSector(boot.data(), boot.size(), g), "");
  // 112 entries of 32 bytes are 3,584 bytes, or 1.75 sectors of 2,048. Rounding down would let the
  // first data cluster overlap the end of the root.
  EXPECT_EQ(g.rootDirSectors, 2u);
  EXPECT_EQ(g.firstDataSector, 1u + 4u + 2u);
}

TEST(FatGeometry, ThirtyTwoBitTotalWhenTheSixteenBitFieldIsZero) {
  Bpb b;
  b.sectorsPerCluster = 4;
  b.rootEntries = 512;
  b.total16 = 0;
  b.total32 = 65536;
  b.sectorsPerFat = 64;
  b.media = 0xF8;
  FatGeometry g;
  auto boot = BootSector(b);
  ASSERT_EQ(ParseBootSector(boot.data(), boot.size(), g), "");
  EXPECT_EQ(g.totalSectors, 65536u);
  // The division drops a remainder: 65,375 sectors make 16,343 clusters of 4, and the last 3
  // sectors belong to none.
  EXPECT_EQ(g.clusterCount, (65536u - 1 - 128 - 32) / 4);
  EXPECT_EQ(g.type, FatType::kFat16);
}

// The width of a FAT entry follows from the cluster count alone, so one cluster more or less
// changes how the whole table is read. The two volumes here differ by a single sector.
TEST(FatGeometry, FatWidthChangesAt4087Clusters) {
  for (uint32_t clusters : {4086u, 4087u}) {
    Bpb b;
    b.rootEntries = 512;
    b.sectorsPerFat = 16;
    b.media = 0xF8;
    // Reserved sector, two FATs of 16 and a 32-sector root take 65 sectors; with one sector a
    // cluster, the rest of the total is the cluster count.
    b.total16 = 1 + 2 * 16 + 32 + clusters;
    FatGeometry g;
    auto boot = BootSector(b);
    ASSERT_EQ(ParseBootSector(boot.data(), boot.size(), g), "") << clusters;
    EXPECT_EQ(g.clusterCount, clusters);
    EXPECT_EQ(g.type == FatType::kFat12, clusters == 4086u);
  }
}

TEST(FatGeometry, ImpossibleValuesAreRefused) {
  struct Case {
    const char* what;
    Bpb bpb;
    const char* reason;
  };
  // Applies a change to a fresh default Bpb, so each case is a valid floppy but for the fields it
  // names, and the reason expected can come from nothing else. In the last case, one FAT sector
  // holds 341 entries of 12 bits where 2,865 are needed.
  auto with = [](auto change) {
    Bpb b;
    change(b);
    return b;
  };
  const Case cases[] = {
      {"sector size 0", with([](Bpb& b) { b.bytesPerSector = 0; }), "bad sector size 0"},
      {"sector size 256", with([](Bpb& b) { b.bytesPerSector = 256; }), "bad sector size 256"},
      {"sector size 8192", with([](Bpb& b) { b.bytesPerSector = 8192; }), "bad sector size 8192"},
      {"sector size 3000", with([](Bpb& b) { b.bytesPerSector = 3000; }), "bad sector size 3000"},
      {"cluster of 3 sectors", with([](Bpb& b) { b.sectorsPerCluster = 3; }), "bad cluster size"},
      {"cluster of 0 sectors", with([](Bpb& b) { b.sectorsPerCluster = 0; }), "bad cluster size"},
      {"no FAT", with([](Bpb& b) { b.fats = 0; }), "bad number of FATs"},
      {"no reserved sector", with([](Bpb& b) { b.reserved = 0; }), "no reserved sectors"},
      {"media byte", with([](Bpb& b) { b.media = 0x12; }), "bad media descriptor"},
      {"no FAT size", with([](Bpb& b) { b.sectorsPerFat = 0, b.rootEntries = 0; }),
       "no sectors in the FAT"},
      {"no root directory", with([](Bpb& b) { b.rootEntries = 0; }), "no root directory"},
      {"total below the data area", with([](Bpb& b) { b.total16 = 20; }),
       "no room for data clusters"},
      {"FAT too small", with([](Bpb& b) { b.sectorsPerFat = 1, b.total16 = 2880; }),
       "FAT too small for the volume"},
  };
  for (const Case& c : cases) {
    FatGeometry g;
    auto boot = BootSector(c.bpb);
    EXPECT_EQ(ParseBootSector(boot.data(), boot.size(), g), c.reason) << c.what;
  }
}

// A FAT32 boot sector: 70,000 clusters of one sector, 32 reserved sectors, two FATs.
std::vector<uint8_t> Fat32BootSector(uint32_t flags = 0, uint32_t rootCluster = 2) {
  // Zero in the 16-bit FAT size, the root entry count and the 16-bit total sends the reader to the
  // wider fields. The total of 71,126 sectors would not fit in 16 bits anyway.
  Bpb b;
  b.reserved = 32, b.rootEntries = 0, b.total16 = 0, b.sectorsPerFat = 0, b.media = 0xF8;
  constexpr uint32_t kFatSectors = 547;  // 70,002 entries of 4 bytes
  b.total32 = 32 + 2 * kFatSectors + 70000;
  auto s = BootSector(b);
  PutWord(&s[0x24], kFatSectors);
  PutWord(&s[0x28], flags);
  PutWord(&s[0x2C], rootCluster & 0xFFFF);
  PutWord(&s[0x2E], rootCluster >> 16);
  PutWord(&s[0x30], 1);
  return s;
}

TEST(FatGeometry, Fat32LayoutFlagsAndRefusals) {
  FatGeometry g;
  auto boot = Fat32BootSector();
  ASSERT_EQ(ParseBootSector(boot.data(), boot.size(), g), "");
  EXPECT_EQ(g.type, FatType::kFat32);
  EXPECT_EQ(g.clusterCount, 70000u);
  // No fixed root lies between the FATs and the data: 32 + 1,094 = 1,126.
  EXPECT_EQ(g.firstDataSector, 32u + 2 * 547);
  EXPECT_EQ(g.rootDirSectors, 0u);
  EXPECT_EQ(g.rootCluster, 2u);
  EXPECT_EQ(g.fsInfoSector, 1u);
  EXPECT_TRUE(g.mirrored);
  EXPECT_EQ(g.activeFat, 0u);
  // The root is a chain like any other directory.
  EXPECT_EQ(g.DirectorySector(0), g.ClusterSector(2));
  EXPECT_EQ(g.DirectorySector(7), g.ClusterSector(7));

  // Bit 7 of the flags turns mirroring off, and the low bits then number the active FAT from 0.
  boot = Fat32BootSector(0x81);  // mirroring off, the second FAT active
  ASSERT_EQ(ParseBootSector(boot.data(), boot.size(), g), "");
  EXPECT_FALSE(g.mirrored);
  EXPECT_EQ(g.activeFat, 1u);
  EXPECT_EQ(g.FatCopySector(g.activeFat), 32u + 547);

  // With two FATs, number 2 does not exist. The 70,000 clusters are numbered 2 to 70,001, so
  // 70,002 is the first past the end and 1 is below the first.
  const std::pair<std::vector<uint8_t>, const char*> refused[] = {
      {Fat32BootSector(0x82), "the active FAT does not exist"},
      {Fat32BootSector(0, 70002), "bad root directory cluster"},
      {Fat32BootSector(0, 1), "bad root directory cluster"},
  };
  for (const auto& [bytes, reason] : refused)
    EXPECT_EQ(ParseBootSector(bytes.data(), bytes.size(), g), reason);
  // A fresh sector each time, so that the refusal comes from the one field changed after it.
  boot = Fat32BootSector();
  boot[0x2A] = 1;
  EXPECT_EQ(ParseBootSector(boot.data(), boot.size(), g), "FAT32 version 1");
  boot = Fat32BootSector();
  PutWord(&boot[0x11], 512);  // a fixed root directory on a volume of FAT32's size
  EXPECT_EQ(ParseBootSector(boot.data(), boot.size(), g),
            "more clusters than a FAT16 volume can have");
}

TEST(FatGeometry, LocatesTheFirstFatPartitionOfAnMbr) {
  // The table starts at byte 446 with 16 bytes a partition: type at 4, first sector at 8, sector
  // count at 12. PutWord sets only the low half of the last two; the zeroed buffer supplies the
  // high half.
  std::vector<uint8_t> mbr(512);
  mbr[510] = 0x55, mbr[511] = 0xAA;
  uint8_t* second = &mbr[446 + 16];
  second[4] = 0x06;
  PutWord(second + 8, 2048);
  PutWord(second + 12, 4096);
  uint8_t* first = &mbr[446];
  first[4] = 0x83;  // a partition of another system comes first
  PutWord(first + 8, 63);
  VolumePlace place;
  EXPECT_EQ(LocateVolume(mbr.data(), place), "");
  EXPECT_EQ(place.offset, 2048u * 512);
  EXPECT_EQ(place.length, 4096u * 512);

  second[4] = 0x0C;  // FAT32 with the large-disk calls
  EXPECT_EQ(LocateVolume(mbr.data(), place), "");
  EXPECT_EQ(place.offset, 2048u * 512);
  // Neither partition has a FAT type now, while the signature still marks a valid table; the next
  // step removes the signature as well and gets another message.
  second[4] = 0x07;
  EXPECT_EQ(LocateVolume(mbr.data(), place), "no FAT volume or partition");
  mbr[510] = 0;
  // Only the start of the message is compared: rfind with position 0 gives 0 just when the text
  // begins with it.
  EXPECT_EQ(LocateVolume(mbr.data(), place).rfind("not a FAT volume", 0), 0u);

  auto boot = BootSector({});
  EXPECT_EQ(LocateVolume(boot.data(), place), "");
  EXPECT_EQ(place.offset, 0u);
  // A volume that starts at sector 0 has no partition to bound it, so the length is the largest
  // value instead of a size.
  EXPECT_EQ(place.length, UINT64_MAX);
}

}  // namespace
}  // namespace dos
