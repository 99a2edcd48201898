// The volume layer on images made by mkfs.fat and filled by mtools, read through the
// platform's absolute sector services in this process.

#include "mover/volume.h"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "mover/tests/mover_fixture.h"

namespace {

using mover_testing::StartPlatformWith;
using testing_support::DriveKind;
using testing_support::RunTool;
using testing_support::TestDrive;

/// A test drive opened as drive C: in this process, with the volume layer's state fresh.
class VolumeTest : public ::testing::Test {
 protected:
  void Open(const TestDrive& drive) {
    StartPlatformWith({.drives = drive.DrivesEntry()});
    volume = VolumeState{};
    volume.largeDisk = true;
  }
  uint32_t ClusterOf(const char* path) {
    EXPECT_EQ(WalkPath(volume, path, 0, volume.buffers.sourceParent), 0) << path;
    return EntryStartCluster(volume, volume.buffers.sourceParent, volume.location.slot.offset);
  }
  /// The place of the last entry found in its sector, counted in entries.
  uint32_t FoundIndex() const { return volume.location.slot.offset / dos::kEntryBytes; }

  VolumeState volume;
};

/// The layout the layer works with, field by field.
struct Layout {
  uint16_t drive = 0;
  uint16_t bytesPerSector = 0;
  uint32_t firstFatSector = 0;
  uint32_t rootDirFirstSector = 0;
  uint16_t rootEntryCount = 0;
  uint32_t rootDirSectors = 0;
  uint32_t firstDataSector = 0;
  uint16_t sectorsPerCluster = 0;
  uint32_t clusterCount = 0;
  dos::FatType type = dos::FatType::kFat12;
  uint32_t rootCluster = 0;
};

struct GeometryCase {
  DriveKind kind;
  Layout expected;
};

TEST_F(VolumeTest, GeometryOfFloppyAndHardDiskVolumes) {
  // The FAT16 volume has 65,536 sectors: its 16-bit total field is 0, its size in the 32-bit one.
  const GeometryCase cases[] = {
      {DriveKind::kFat12, {2, 512, 1, 19, 224, 14, 33, 1, 2847, dos::FatType::kFat12}},
      {DriveKind::kFat16, {2, 512, 4, 132, 512, 32, 164, 4, 16343, dos::FatType::kFat16}},
      // FAT32: no fixed root (its sectors would begin where the data does), the root a chain
      // from cluster 2.
      {DriveKind::kFat32, {2, 512, 32, 1292, 0, 0, 1292, 1, 80628, dos::FatType::kFat32, 2}},
  };
  for (const GeometryCase& c : cases) {
    TestDrive drive(c.kind);
    Open(drive);
    ASSERT_EQ(LoadVolumeGeometry(volume, 2), 0);
    const dos::FatGeometry& g = volume.geometry;
    const Layout& e = c.expected;
    EXPECT_EQ(volume.drive, e.drive);
    EXPECT_EQ(g.bytesPerSector, e.bytesPerSector);
    EXPECT_EQ(g.FatCopySector(g.activeFat), e.firstFatSector);
    EXPECT_EQ(g.rootDirFirstSector, e.rootDirFirstSector);
    EXPECT_EQ(g.rootEntryCount, e.rootEntryCount);
    EXPECT_EQ(g.rootDirSectors, e.rootDirSectors);
    EXPECT_EQ(g.firstDataSector, e.firstDataSector);
    EXPECT_EQ(g.sectorsPerCluster, e.sectorsPerCluster);
    EXPECT_EQ(g.clusterCount, e.clusterCount);
    EXPECT_EQ(g.type, e.type);
    EXPECT_EQ(g.rootCluster, e.rootCluster);
  }
}

TEST_F(VolumeTest, TheGeometryIsThatOfTheDriveAsked) {
  TestDrive floppy(DriveKind::kFat12);
  floppy.AddFile("TWO.DAT", std::string(512 + 1, 'x'));  // clusters 2 and 3
  TestDrive disk(DriveKind::kFat16);
  StartPlatformWith({.drives = "C=" + floppy.HostPath() + ";D=" + disk.HostPath()});
  volume.largeDisk = true;
  const std::tuple<int, dos::FatType, uint32_t> cases[] = {
      {2, dos::FatType::kFat12, 3}, {3, dos::FatType::kFat16, 0}, {2, dos::FatType::kFat12, 3}};
  for (auto [drive, type, next] : cases) {
    ASSERT_EQ(LoadVolumeGeometry(volume, drive), 0) << drive;
    EXPECT_EQ(volume.drive, drive);
    EXPECT_EQ(volume.geometry.type, type) << drive;
    // The FAT read is the drive's own, not one cached from the other.
    EXPECT_EQ(NextCluster(volume, 2), next) << drive;
  }
}

/// Writes a volume of 512-byte sectors, one per cluster, with `clusters` clusters, FATs of
/// `fatSectors` sectors that begin with `fat`; tools that format refuse the counts near the limit.
std::string WriteVolume(const testing_support::TempDir& dir, uint16_t clusters, uint16_t fatSectors,
                        const std::string& fat) {
  const uint16_t total = static_cast<uint16_t>(1 + 2 * fatSectors + 14 + clusters);
  std::string image(size_t{total} * 512, '\0');
  auto put16 = [&](size_t at, uint16_t value) {
    image[at] = static_cast<char>(value & 0xFF);
    image[at + 1] = static_cast<char>(value >> 8);
  };
  image.replace(0, 11, "\xEB\x3C\x90MSWIN4.1");
  put16(0x0B, 512);
  image[0x0D] = 1;
  put16(0x0E, 1);
  image[0x10] = 2;
  put16(0x11, 224);
  put16(0x13, total);
  image[0x15] = '\xF8';
  put16(0x16, fatSectors);
  image[0x1FE] = '\x55';
  image[0x1FF] = '\xAA';
  for (size_t at : {512u, 512u + fatSectors * 512u}) image.replace(at, fat.size(), fat);
  return dir.WriteFile("limit.img", image).string();
}

TEST_F(VolumeTest, TwelveBitFatBelow4087Clusters) {
  testing_support::TempDir scratch;
  // Both FATs chain cluster 2 to 3, in their own width; read in the other width it is not 3.
  const std::tuple<uint16_t, uint16_t, bool, std::string> cases[] = {
      {4086, 12, true, std::string("\xF8\xFF\xFF\x03\xF0\xFF", 6)},
      {4087, 16, false, std::string("\xF8\xFF\xFF\xFF\x03\x00\xFF\xFF", 8)},
  };
  for (auto [clusters, fatSectors, fat12, fat] : cases) {
    StartPlatformWith({.drives = "C=" + WriteVolume(scratch, clusters, fatSectors, fat)});
    volume = VolumeState{};
    volume.largeDisk = true;
    ASSERT_EQ(LoadVolumeGeometry(volume, 2), 0);
    EXPECT_EQ(volume.geometry.clusterCount, clusters);
    EXPECT_EQ(volume.geometry.type == dos::FatType::kFat12, fat12) << clusters;
    EXPECT_EQ(NextCluster(volume, 2), 3) << clusters;
    EXPECT_GE(NextCluster(volume, 3), kEndOfChain) << clusters;
  }
}

TEST_F(VolumeTest, VolumesTheLayerCannotHandleAreRefused) {
  testing_support::TempDir scratch;
  std::string big = (scratch.path() / "big.img").string();
  ASSERT_EQ(RunTool("mkfs.fat", {"-C", "-S", "2048", "-F", "12", big, "1440"}).code, 0);
  StartPlatformWith({.drives = "C=" + big});
  volume = VolumeState{};
  volume.largeDisk = true;
  EXPECT_EQ(LoadVolumeGeometry(volume, 2), -1);
  EXPECT_EQ(volume.geometry.clusterCount, 0);

  // The old form of the services cannot reach a volume of 65,536 sectors.
  std::string large = (scratch.path() / "large.img").string();
  ASSERT_EQ(RunTool("mkfs.fat", {"-C", "-F", "16", large, "65536"}).code, 0);
  StartPlatformWith({.drives = "C=" + large});
  volume = VolumeState{};
  EXPECT_EQ(LoadVolumeGeometry(volume, 2), -1);
  volume.largeDisk = true;
  EXPECT_EQ(LoadVolumeGeometry(volume, 2), 0);

  TestDrive host(DriveKind::kHost);
  Open(host);
  EXPECT_EQ(LoadVolumeGeometry(volume, 2), -1);
}

TEST_F(VolumeTest, TwelveBitEntryAcrossTwoFatSectors) {
  TestDrive drive(DriveKind::kFat12);
  // 1,000 clusters of one sector each from cluster 2 (the first file of a fresh volume): the entry
  // of cluster 682 starts at FAT byte 1,023, the last byte of the second FAT sector.
  drive.AddFile("BIG.DAT", std::string(1000 * 512, 'x'));
  Open(drive);
  ASSERT_EQ(LoadVolumeGeometry(volume, 2), 0);
  EXPECT_EQ(NextCluster(volume, 682), 683);
  EXPECT_EQ(volume.fatCacheIndex, 2u);
  EXPECT_EQ(NextCluster(volume, 681), 682);
  EXPECT_EQ(NextCluster(volume, 2), 3);
  EXPECT_EQ(NextCluster(volume, 1001), kEndOfChain);
  EXPECT_EQ(NextCluster(volume, 1002), 0);
}

TEST_F(VolumeTest, SixteenBitChainEnds) {
  TestDrive drive(DriveKind::kFat16);
  drive.AddFile("TWO.DAT", std::string(2048 + 1, 'x'));
  Open(drive);
  ASSERT_EQ(LoadVolumeGeometry(volume, 2), 0);
  // The first file of a fresh volume starts at cluster 2.
  EXPECT_EQ(NextCluster(volume, 2), 3);
  EXPECT_GE(NextCluster(volume, 3), kEndOfChain);
}

TEST_F(VolumeTest, SubdirectoryIsSearchedAlongItsChain) {
  TestDrive drive(DriveKind::kFat12);
  drive.AddDirectory("LONG");
  // One sector per cluster holds 16 entries: ".", "..", F01..F14, then F15..F30, then F31...
  for (int i = 1; i <= 40; ++i) drive.AddFile("LONG\\F" + std::to_string(i) + ".TXT", "");
  Open(drive);
  ASSERT_EQ(LoadVolumeGeometry(volume, 2), 0);
  uint32_t first = ClusterOf("C:\\LONG");
  uint32_t third = NextCluster(volume, NextCluster(volume, first));
  uint8_t* buffer = volume.buffers.destinationParent;
  ASSERT_EQ(FindDirEntry(volume, "F40.TXT", first, buffer), 0);
  EXPECT_EQ(volume.location.slot.sector, volume.geometry.DirectorySector(third));
  EXPECT_EQ(FoundIndex(), 40u + 2 - 32 - 1);
  dos::NameKey key = dos::EntryAt(buffer, volume.location.slot.offset).key();
  EXPECT_EQ(std::string(key.begin(), key.end()), "F40     TXT");
}

TEST_F(VolumeTest, Fat32RootIsAChainAndStartClustersHaveAHighWord) {
  TestDrive drive(DriveKind::kFat32);
  // One-sector clusters hold 16 entries: R01..R40 fill the root's first three clusters.
  for (int i = 1; i <= 40; ++i) drive.AddFile("R" + std::to_string(i) + ".TXT", "");
  // 33 MiB of filler put what follows above cluster 65,535.
  drive.AddFile("FILLER.BIN", std::string(33 << 20, 'f'));
  drive.AddDirectory("HIGH\\DEEP");
  Open(drive);
  ASSERT_EQ(LoadVolumeGeometry(volume, 2), 0);
  uint8_t* buffer = volume.buffers.destinationParent;
  ASSERT_EQ(FindDirEntry(volume, "R40.TXT", 0, buffer), 0);
  uint32_t third = NextCluster(volume, NextCluster(volume, 2));
  EXPECT_EQ(volume.location.slot.sector, volume.geometry.DirectorySector(third));
  uint32_t high = ClusterOf("C:\\HIGH");
  EXPECT_GT(high, 0xFFFFu);
  EXPECT_GT(ClusterOf("C:\\HIGH\\DEEP"), 0xFFFFu);
  EXPECT_EQ(volume.location.parentCluster, high);
  ASSERT_EQ(ReadFirstSector(volume, high, buffer), 0);
  EXPECT_EQ(EntryStartCluster(volume, buffer, 0), high);  // "."
  EXPECT_EQ(EntryStartCluster(volume, buffer, dos::kEntryBytes),
            0u);  // "..": the root is 0, as on FAT16
}

TEST_F(VolumeTest, ALoopingDirectoryChainEndsTheSearch) {
  TestDrive drive(DriveKind::kFat32);
  // ".", ".." and 20 files: WORK takes two clusters; the second is made to lead back.
  for (int i = 1; i <= 20; ++i) drive.AddFile("WORK\\F" + std::to_string(i), "");
  Open(drive);
  ASSERT_EQ(LoadVolumeGeometry(volume, 2), 0);
  uint32_t first = ClusterOf("C:\\WORK");
  uint32_t second = NextCluster(volume, first);
  ASSERT_LT(second, kEndOfChain);
  std::string bytes = testing_support::ReadHostFile(drive.HostPath());
  const dos::FatGeometry& g = volume.geometry;
  uint32_t firstFatSector = g.FatCopySector(g.activeFat);
  uint32_t fatSectors = (g.firstDataSector - firstFatSector) / 2;
  for (uint32_t copy = 0; copy < 2; ++copy) {
    size_t at = (size_t{firstFatSector} + copy * fatSectors) * 512 + 4 * size_t{second};
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(first >> (8 * i));
  }
  std::ofstream(drive.HostPath(), std::ios::binary | std::ios::trunc) << bytes;
  Open(drive);
  ASSERT_EQ(LoadVolumeGeometry(volume, 2), 0);
  ASSERT_EQ(NextCluster(volume, second), first);
  testing::internal::CaptureStderr();
  EXPECT_EQ(FindDirEntry(volume, "MISSING", first, volume.buffers.destinationParent), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Entry not found in Parent\n");
  EXPECT_EQ(FindDirEntry(volume, "F20", first, volume.buffers.destinationParent), 0);
}

TEST_F(VolumeTest, ElevenByteKeyAndZeroSize) {
  TestDrive drive(DriveKind::kFat16);
  drive.AddFile("ABCDEFGH.TXT", "");
  drive.AddFile("FULL.TXT", "data");
  drive.AddFile("ABCDEFGH.IJK", "");
  Open(drive);
  ASSERT_EQ(LoadVolumeGeometry(volume, 2), 0);
  uint8_t* buffer = volume.buffers.sourceParent;
  const std::pair<const char*, int> cases[] = {
      {"ABCDEFGHIJ.TXT", 0},  // the base is cut where the extension begins
      {"ABCDEFGH.TXT", 0},   {"ABCDEFGH.TXT\\MORE", 0},  // a component ends at '\'
      {"ABCDEFGHIJKLM", 0},  // without '.', the first 11 characters: ABCDEFGH.IJK
      {"LONGERNAMEXYZ", -1}, {"FULL.TXT", -1},  // only entries of size 0 match
      {"MISSING", -1},
  };
  for (auto [component, expected] : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(FindDirEntry(volume, component, 0, buffer), expected) << component;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              expected == 0 ? "" : "Entry not found in Parent\n")
        << component;
  }
}

TEST_F(VolumeTest, FullRootIsSearchedToItsLastSector) {
  TestDrive drive(DriveKind::kFat12);
  testing_support::TempDir files;
  std::vector<std::string> args = {"-i", drive.HostPath()};
  for (int i = 0; i < 224; ++i)
    args.push_back(files.WriteFile("R" + std::to_string(i), "").string());
  args.push_back("::/");
  ASSERT_EQ(RunTool("mcopy", args, testing_support::MtoolsEnvironment()).code, 0);
  Open(drive);
  ASSERT_EQ(LoadVolumeGeometry(volume, 2), 0);
  uint8_t* buffer = volume.buffers.sourceParent;
  ASSERT_EQ(FindDirEntry(volume, "R223", 0, buffer), 0);
  EXPECT_EQ(volume.location.slot.sector, 19u + 13);
  testing::internal::CaptureStderr();
  EXPECT_EQ(FindDirEntry(volume, "NOWHERE", 0, buffer), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Entry not found in Parent\n");
}

TEST_F(VolumeTest, WalkPathGuardsTheDirectoriesOnTheWay) {
  TestDrive drive(DriveKind::kFat16);
  drive.AddDirectory("A\\B\\C");
  Open(drive);
  ASSERT_EQ(LoadVolumeGeometry(volume, 2), 0);
  uint16_t a = ClusterOf("C:\\A");
  uint16_t b = ClusterOf("C:\\A\\B");
  uint16_t c = ClusterOf("C:\\A\\B\\C");
  uint8_t* buffer = volume.buffers.destinationParent;
  EXPECT_EQ(WalkPath(volume, "C:\\A\\B\\C", a, buffer), 1);
  EXPECT_EQ(WalkPath(volume, "C:\\A\\B\\C", b, buffer), 1);
  EXPECT_EQ(WalkPath(volume, "C:\\A\\B\\C", c, buffer), 0);
  EXPECT_EQ(volume.location.parentCluster, b);
  EXPECT_EQ(WalkPath(volume, "C:\\A", 0, buffer), 0);
  EXPECT_EQ(volume.location.parentCluster, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(WalkPath(volume, "C:\\A\\X\\C", 0, buffer), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Entry not found in Parent\n");
}

TEST_F(VolumeTest, LongNameSlotsBelongToTheirEntry) {
  TestDrive drive(DriveKind::kFat12);
  mover_testing::MakeLongNameDirectory(drive, "::/A directory with a long name");
  drive.AddDirectory("PLAIN");
  Open(drive);
  ASSERT_EQ(LoadVolumeGeometry(volume, 2), 0);
  uint8_t* buffer = volume.buffers.sourceParent;
  ASSERT_EQ(WalkPath(volume, "C:\\ADIREC~1", 0, buffer), 0);
  const EntryLocation& found = volume.location;
  // 31 characters take three slots, just in front of the short entry.
  ASSERT_EQ(found.longNameSlots.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(found.longNameSlots[i].sector, found.slot.sector);
    EXPECT_EQ(found.longNameSlots[i].offset, found.slot.offset - (3 - i) * dos::kEntryBytes);
  }
  ASSERT_EQ(WalkPath(volume, "C:\\PLAIN", 0, buffer), 0);
  EXPECT_EQ(volume.location.longNameSlots.size(), 0u);
}

TEST_F(VolumeTest, ARunLongerThanAnyLongNameIsNotTracked) {
  TestDrive drive(DriveKind::kFat12);
  drive.AddDirectory("VICTIM");
  // In front of VICTIM's entry: slots with ordinals 0x54 (the first of 20), 0x13 ... 0x01,
  // then a 21st with ordinal 0x80, all with VICTIM's checksum.
  std::string bytes = testing_support::ReadHostFile(drive.HostPath());
  const size_t root = 19 * 512;
  const std::string entry = bytes.substr(root, 32);
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i)
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<uint8_t>(entry[i]));
  const int ordinals[] = {0x54, 0x13, 0x12, 0x11, 0x10, 0x0F, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A,
                          0x09, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x80};
  size_t at = root;
  for (int ordinal : ordinals) {
    std::string slot(32, 'a');
    slot[0] = static_cast<char>(ordinal);
    slot[11] = 0x0F, slot[12] = 0, slot[13] = static_cast<char>(sum), slot[26] = slot[27] = 0;
    bytes.replace(at, 32, slot);
    at += 32;
  }
  bytes.replace(at, 32, entry);
  testing_support::TempDir scratch;
  std::string image = scratch.WriteFile("run.img", bytes).string();
  StartPlatformWith({.drives = "C=" + image});
  volume = VolumeState{};
  volume.largeDisk = true;
  ASSERT_EQ(LoadVolumeGeometry(volume, 2), 0);
  ASSERT_EQ(WalkPath(volume, "C:\\VICTIM", 0, volume.buffers.sourceParent), 0);
  EXPECT_EQ(FoundIndex(), 21u % 16);
  EXPECT_EQ(volume.location.longNameSlots.size(), 0u);
}

}  // namespace
