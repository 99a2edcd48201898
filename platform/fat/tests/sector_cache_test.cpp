// The write-back of directory sectors: the order a batch may keep, and what a copy of many files
// writes to an image (each FAT and directory sector once a batch, not once a file).

#include "platform/fat/sector_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "platform/fat/fat_geometry.h"
#include "platform/fat/tests/fat_test_support.h"

namespace fat_test {
namespace {

TEST(SectorCacheTest, ABatchTakesOnlyChangesThatKeepItsOrder) {
  dos::SectorCache cache;
  for (uint32_t sector : {5, 7, 9}) cache.Keep(sector, std::vector<uint8_t>(512, 0));
  cache.MarkDirty(5);
  cache.MarkDirty(5);
  cache.MarkDirty(7);
  EXPECT_EQ(cache.DirtyInWriteOrder(), (std::vector<uint32_t>{5, 7}));
  EXPECT_TRUE(cache.MayChange(7));   // the last one changed
  EXPECT_TRUE(cache.MayChange(9));   // clean
  EXPECT_FALSE(cache.MayChange(5));  // would reach the image before 7 with a later change
  EXPECT_TRUE(cache.AnyDirtyIn(6, 2));
  EXPECT_FALSE(cache.AnyDirtyIn(8, 100));
  EXPECT_FALSE(cache.Due());  // young and small

  cache.ForgetClean(0, 100);
  EXPECT_NE(cache.Find(5), nullptr);
  EXPECT_NE(cache.Find(7), nullptr);
  EXPECT_EQ(cache.Find(9), nullptr);
  cache.ClearDirty();
  EXPECT_TRUE(cache.MayChange(5));
}

// New entries and entry fields join the batch where their sector stands; a long name's slots
// in front of their entry's sector go in a second pass, the first one writing the sector
// without them; once the batch holds an ordered change, it keeps its order again.
TEST(SectorCacheTest, StandaloneAndTrailingChangesKeepTheBatch) {
  using dos::SectorChange;
  dos::SectorCache cache;
  for (uint32_t sector : {5, 7, 9}) cache.Keep(sector, std::vector<uint8_t>(512, 0));
  uint8_t entry[32], slot[32];
  std::fill(std::begin(entry), std::end(entry), 'E');
  std::fill(std::begin(slot), std::end(slot), 'L');
  cache.ChangeSlot(5, 0, entry, SectorChange::kStandalone);
  cache.ChangeSlot(7, 0, entry, SectorChange::kStandalone);
  EXPECT_TRUE(cache.MayChange(5, SectorChange::kStandalone));
  cache.ChangeSlot(5, 32, entry, SectorChange::kStandalone);
  cache.ChangeSlot(7, 480, slot, SectorChange::kTrailing);
  EXPECT_EQ(cache.DirtyInWriteOrder(), (std::vector<uint32_t>{5, 7}));
  EXPECT_EQ(cache.SecondPass(), (std::vector<uint32_t>{7}));
  EXPECT_EQ(cache.FirstPassBytes(7)[480], 0);
  EXPECT_EQ(cache.Find(7)[480], 'L');
  // A later standalone change reaches both passes; an ordered one waits for the write-back.
  cache.ChangeSlot(7, 64, entry, SectorChange::kStandalone);
  EXPECT_EQ(cache.FirstPassBytes(7)[64], 'E');
  EXPECT_FALSE(cache.MayChange(7, SectorChange::kOrdered));
  EXPECT_TRUE(cache.AnyDirtyIn(7, 1));
  cache.ChangeSlot(9, 0, entry, SectorChange::kOrdered);
  EXPECT_FALSE(cache.MayChange(5, SectorChange::kStandalone));
  EXPECT_TRUE(cache.MayChange(5, SectorChange::kTrailing));
  cache.ClearDirty();
  EXPECT_TRUE(cache.SecondPass().empty());
  EXPECT_TRUE(cache.MayChange(5, SectorChange::kStandalone));
}

// Where the image writes of a copy went: per sector of the FAT area and of the root directory
// (a write of consecutive sectors counts for each), and how many writes went to the data area.
struct WriteCounts {
  std::map<uint64_t, int> fat, directory;
  int data = 0;
};

WriteCounts CountWrites(const std::vector<std::string>& trace, const dos::FatGeometry& g) {
  static const std::regex written(R"(, (\d+), (\d+)\) += \d+)");
  WriteCounts counts;
  for (const std::string& line : trace) {
    std::smatch match;
    if (!std::regex_search(line, match, written)) continue;
    uint64_t sector = std::stoull(match[2]) / g.bytesPerSector;
    if (sector >= g.firstDataSector) {
      ++counts.data;
      continue;
    }
    uint64_t end = sector + std::max<uint64_t>(std::stoull(match[1]) / g.bytesPerSector, 1);
    for (; sector < end && sector < g.firstDataSector; ++sector)
      ++(sector < g.rootDirFirstSector ? counts.fat : counts.directory)[sector];
  }
  return counts;
}

// Absolute sector reads (the mover's) see what the file services changed: the batch goes first.
TEST_F(ImageTest, SectorReadsSeeTheBatch) {
  Format({"-F", "12"}, 1440);
  dos::FatGeometry geometry = GeometryOf(Bytes());
  auto drive = Mount();
  ASSERT_TRUE(drive);
  ASSERT_EQ(WriteWhole(*drive, "NEW.TXT", "new"), 0);
  std::string root(geometry.bytesPerSector, '\0');
  ASSERT_EQ(drive->ReadSectors(geometry.rootDirFirstSector, 1, root.data(), dos::DiskForm::kLarge),
            0);
  EXPECT_EQ(root.substr(0, 11), "NEW     TXT");
  EXPECT_EQ(Bytes().substr(uint64_t{geometry.rootDirFirstSector} * geometry.bytesPerSector, 11),
            "NEW     TXT");
}

TEST_F(ImageTest, ACopyOfManyFilesWritesEachSectorOnceABatch) {
  Format({"-F", "16", "-s", "1"}, 8192);
  const int kFiles = 200;
  testing_support::TempDir files;
  for (int i = 0; i < kFiles; ++i)
    files.WriteFile("F" + std::to_string(1000 + i) + ".DAT", std::string(100, 'x'));
  dos::FatGeometry geometry = GeometryOf(Bytes());

  WriteCounts counts = CountWrites(TracedCopy("X=" + image, files, "pwrite64"), geometry);
  // The files' clusters follow one another: their data goes in gathered writes of 64 KiB
  // (two, or a few more where a slow run's batch was written back after its second).
  EXPECT_GE(counts.data, 2);
  EXPECT_LE(counts.data, 6);
  // 200 entries fill 13 root sectors and their clusters 1 of each FAT copy. A file at a time
  // would write its entry twice and its FAT sector in both copies: 800 writes. A batch is
  // written back after a second at the latest, so a slow run may take a few.
  EXPECT_EQ(counts.directory.size(), 13u);
  EXPECT_EQ(counts.fat.size(), 2u);
  for (const auto& [sector, writes] : counts.directory) EXPECT_LE(writes, 5) << sector;
  for (const auto& [sector, writes] : counts.fat) EXPECT_LE(writes, 5) << sector;
  EXPECT_EQ(testing_support::FsckProblems(image), std::nullopt);
  EXPECT_EQ(Mtools("mdir", {"-b", "::/"}).out.size(), size_t{kFiles} * 13);  // "::/F1000.DAT\n"
}

#ifdef TESSARY_FAULT_HOOKS
// The copy's last batch goes to the image before the summary: a failure there is told, with
// the files it lost.
TEST_F(ImageTest, AFailedWriteBackAtTheEndIsTold) {
  Format({"-F", "12"}, 1440);
  testing_support::TempDir files;
  for (const char* name : {"A.DAT", "B.DAT"}) files.WriteFile(name, "x");
  // One gathered write of both files' data, then the batch: the first FAT copy fails.
  testing_support::RunResult run = testing_support::RunProgram(
      testing_support::ProgramPath("replix"), {"H:\\*.DAT", "X:\\", "/NOLIST"},
      {{"TESSARY_DRIVES", "X=" + image + ";H=" + files.path().string()},
       {"TESSARY_FAULT", "image-write:2"}});
  // Both copies went down with the batch: each is named, and the run left nothing.
  EXPECT_EQ(run.err,
            "X:\\A.DAT was not written: Write fault\nX:\\B.DAT was not written: Write fault\n"
            "Drive X: Write fault\n");
  EXPECT_EQ(run.out, "  0 file(s) created,  0 file(s) verified.\n");
  EXPECT_EQ(run.code, 4);
  EXPECT_EQ(testing_support::FsckProblems(image), std::nullopt);
  EXPECT_EQ(Mtools("mdir", {"-b", "::/"}).out, "");
}
#endif

}  // namespace
}  // namespace fat_test
