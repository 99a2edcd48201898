// The FAT of a FAT32 volume is read at most once a run, window by window as it is needed: the
// write-back at the end makes the medium's FAT the one in memory, so it is not read again; and
// allocation goes on where FSInfo's next-free hint says the last system that wrote the volume left
// off.

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "platform/fat/fat_geometry.h"
#include "platform/fat/tests/fat_test_support.h"

namespace fat_test {
namespace {

class FatReloadTest : public ImageTest {
 protected:
  void SetUp() override {
    Format({"-F", "32", "-s", "1"}, 40960);
    geometry = Geometry();
    ASSERT_FALSE(HasFailure());
    files.WriteFile("NEW.DAT", std::string(3000, 'n'));
  }

  dos::FatGeometry geometry;
  testing_support::TempDir files;
};

TEST_F(FatReloadTest, TheFatIsReadOnceARun) {
  std::vector<std::string> trace = TracedCopy("X=" + image, files, "pread64");
  uint64_t bps = geometry.bytesPerSector;
  uint64_t fatStart = uint64_t{geometry.reservedSectors} * bps;
  uint64_t fatBytes = uint64_t{geometry.sectorsPerFat} * bps;
  static const std::regex read(R"(, (\d+), (\d+)\) += \d+)");
  // Single sectors are the first sector's in-use mark and the check at mount; windows are more.
  std::map<uint64_t, int> windowReads;
  uint64_t windowBytes = 0;
  for (const std::string& line : trace) {
    std::smatch match;
    if (!std::regex_search(line, match, read)) continue;
    uint64_t count = std::stoull(match[1].str()), offset = std::stoull(match[2].str());
    if (offset < fatStart || offset >= fatStart + fatBytes || count <= bps) continue;
    ++windowReads[offset];
    windowBytes += count;
  }
  EXPECT_FALSE(windowReads.empty());
  for (const auto& [offset, reads] : windowReads) EXPECT_EQ(reads, 1) << offset;
  EXPECT_LE(windowBytes, fatBytes);
  EXPECT_EQ(testing_support::FsckProblems(image), std::nullopt);
}

TEST_F(FatReloadTest, AllocationGoesOnAtTheFsInfoHint) {
  std::string bytes = Bytes();
  size_t nextFree = size_t{geometry.fsInfoSector} * geometry.bytesPerSector + 492;
  for (int i = 0; i < 4; ++i) bytes[nextFree + i] = static_cast<char>(500 >> (8 * i));
  WriteBytes(bytes);
  (void)TracedCopy("X=" + image, files, "pread64");
  EXPECT_EQ(Mtools("mshowfat", {"::/NEW.DAT"}).out, "::/NEW.DAT <500-505>\n");
  EXPECT_EQ(testing_support::FsckProblems(image), std::nullopt);
  bytes = Bytes();
  uint32_t hint = 0;
  for (int i = 3; i >= 0; --i) hint = hint << 8 | static_cast<uint8_t>(bytes[nextFree + i]);
  EXPECT_EQ(hint, 506u);
}

}  // namespace
}  // namespace fat_test
