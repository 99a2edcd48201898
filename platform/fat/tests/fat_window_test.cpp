// A FAT32 FAT is read in windows and kept within a bound of memory. With the bound cut to one
// window (TESSARY_FAT_CACHE_BYTES, test builds), copies and deletions across many windows must
// leave a volume that fsck.fat and mtools find as the programs said; and the free space the
// programs report is counted when FSInfo's count cannot be taken.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "platform/fat/fat_geometry.h"
#include "platform/fat/tests/fat_test_support.h"
#include "testing/traced_run.h"

namespace fat_test {
namespace {

using testing_support::ProgramPath;
using testing_support::RunProgram;
using testing_support::RunResult;

constexpr const char* kOneWindow = "65536";

class FatWindowTest : public ImageTest {
 protected:
  void SetUp() override {
    // 512-byte clusters: some 130,000 of them, a FAT of eight 64 KiB windows.
    Format({"-F", "32", "-s", "1"}, 65536);
    geometry = Geometry();
    ASSERT_FALSE(HasFailure());
  }

  RunResult Run(const std::string& program, const std::vector<std::string>& args) {
    return RunProgram(ProgramPath(program), args,
                      {{"TESSARY_DRIVES", "X=" + image + ";H=" + files.path().string()},
                       {"TESSARY_FAT_CACHE_BYTES", kOneWindow}});
  }

  // Files PREFIX00.DAT .. PREFIX29.DAT of `kib` KiB each, each its own bytes.
  void MakeFiles(const std::string& prefix, size_t kib) {
    for (int i = 0; i < 30; ++i) {
      std::string name = prefix + (i < 10 ? "0" : "") + std::to_string(i) + ".DAT";
      std::string content(kib << 10, static_cast<char>('a' + i));
      for (size_t at = 0; at + name.size() < content.size(); at += 4096)
        content.replace(at, name.size(), name);
      expected[name] = content;
      files.WriteFile(name, content);
    }
  }

  // The free bytes by fsck.fat's count of the clusters in use.
  uint64_t FsckFreeBytes() {
    RunResult checked = testing_support::RunTool("fsck.fat", {"-n", image});
    std::smatch match;
    static const std::regex summary(R"( files, (\d+)/(\d+) clusters)");
    EXPECT_TRUE(std::regex_search(checked.out, match, summary)) << checked.out;
    return (std::stoull(match[2].str()) - std::stoull(match[1].str())) * geometry.ClusterBytes();
  }

  // The free bytes as LISTA reports them.
  uint64_t ListedFreeBytes() {
    RunResult listed = Run("lista", {"X:\\"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    std::smatch match;
    static const std::regex free(R"(([\d,]+) bytes free)");
    EXPECT_TRUE(std::regex_search(listed.out, match, free)) << listed.out;
    std::string digits = std::regex_replace(match[1].str(), std::regex(","), "");
    return std::stoull(digits);
  }

  dos::FatGeometry geometry;
  testing_support::TempDir files;
  std::map<std::string, std::string> expected;
};

TEST_F(FatWindowTest, CopiesAndDeletionsAcrossWindowsAgreeWithFsckAndMtools) {
  MakeFiles("A", 700);
  MakeFiles("B", 700);
  MakeFiles("C", 1024);
  for (const char* batch : {"A", "B"})
    ASSERT_EQ(Run("replix", {std::string("H:\\") + batch + "*.DAT", "X:\\", "/NOLIST"}).code, 0);
  ASSERT_EQ(Run("zapf", {"X:\\A*.DAT", "/NOCONFIRM", "/NOLIST"}).code, 0);
  // The C files fill the end of the volume and go on in the holes the A files left, the FAT's
  // windows read again as the allocation comes back to them.
  auto copied =
      testing_support::RunTraced("replix", {"H:\\C*.DAT", "X:\\", "/NOLIST"},
                                 {{"TESSARY_DRIVES", "X=" + image + ";H=" + files.path().string()},
                                  {"TESSARY_FAT_CACHE_BYTES", kOneWindow}},
                                 "trace=pread64");
  ASSERT_EQ(copied.run.code, 0) << copied.run.err;
  uint64_t bps = geometry.bytesPerSector;
  uint64_t fatStart = uint64_t{geometry.reservedSectors} * bps;
  uint64_t fatEnd = fatStart + uint64_t{geometry.sectorsPerFat} * bps;
  std::map<uint64_t, int> windowReads;
  static const std::regex read(R"(, (\d+), (\d+)\) += \d+)");
  for (const std::string& line : copied.lines) {
    std::smatch match;
    if (!std::regex_search(line, match, read) || std::stoull(match[1].str()) <= bps) continue;
    uint64_t offset = std::stoull(match[2].str());
    if (offset >= fatStart && offset < fatEnd) ++windowReads[offset];
  }
  int readAgain = 0;
  for (const auto& [offset, reads] : windowReads) readAgain += reads > 1;
  EXPECT_GE(windowReads.size(), 4u);
  EXPECT_GE(readAgain, 1);

  EXPECT_EQ(testing_support::FsckProblems(image), std::nullopt);
  testing_support::TempDir out;
  RunResult extracted = Mtools("mcopy", {"::*.DAT", out.path().string()});
  ASSERT_EQ(extracted.code, 0) << extracted.err;
  std::map<std::string, std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(out.path()))
    found[entry.path().filename().string()] = testing_support::ReadHostFile(entry.path());
  std::erase_if(expected, [](const auto& file) { return file.first[0] == 'A'; });
  EXPECT_EQ(found.size(), expected.size());
  EXPECT_TRUE(found == expected);
  EXPECT_EQ(ListedFreeBytes(), FsckFreeBytes());
}

TEST_F(FatWindowTest, TheFreeSpaceIsCountedWhereFsInfoCannotBeTaken) {
  files.WriteFile("F.DAT", std::string(100000, 'f'));
  ASSERT_EQ(Run("replix", {"H:\\F.DAT", "X:\\", "/NOLIST"}).code, 0);
  size_t freeCount = size_t{geometry.fsInfoSector} * geometry.bytesPerSector + 488;
  size_t flags = size_t{geometry.reservedSectors} * geometry.bytesPerSector + 4;
  struct Case {
    const char* name;
    uint32_t count;
    bool leftInUse;
  };
  const Case cases[] = {
      {"unknown", 0xFFFFFFFF, false},
      {"more than there are clusters", geometry.clusterCount + 1, false},
      {"left by a run cut short", 5, true},
  };
  std::string clean = Bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = clean;
    for (int i = 0; i < 4; ++i) bytes[freeCount + i] = static_cast<char>(c.count >> (8 * i));
    if (c.leftInUse) bytes[flags + 3] = static_cast<char>(bytes[flags + 3] & ~0x08);
    WriteBytes(bytes);
    EXPECT_EQ(ListedFreeBytes(), FsckFreeBytes());
  }
}

}  // namespace
}  // namespace fat_test
