// FAT32's clean-shutdown bit (FAT entry 1): cleared before a run's first write, set again once
// everything is written back, so that a run cut short leaves the volume marked for a check.

#include <gtest/gtest.h>

#include <regex>

#include "platform/fat/fat_geometry.h"
#include "platform/fat/fat_layout.h"
#include "platform/fat/tests/fat_test_support.h"

namespace fat_test {
namespace {

using testing_support::RunResult;

constexpr const char* kDirty =
    "Dirty bit is set. Fs was not properly unmounted and some data may be corrupt.\n"
    " Automatically removing dirty bit.\n"
    "Leaving filesystem unchanged.\n";

class InUseMarkTest : public ImageTest {
 protected:
  void SetUp() override {
    Format({"-F", "32", "-s", "1"}, 40960);
    geometry = Geometry();
    ASSERT_FALSE(HasFailure());
    files.WriteFile("A.DAT", std::string(3000, 'a'));
    files.WriteFile("B.DAT", "b");
  }

  // FAT entry 1 of each copy, as the image has it (all 32 bits).
  std::vector<uint32_t> Flags() const {
    std::string bytes = Bytes();
    std::vector<uint32_t> flags;
    for (uint32_t copy = 0; copy < geometry.fatCount; ++copy) {
      size_t at = (geometry.reservedSectors + size_t{copy} * geometry.sectorsPerFat) *
                      geometry.bytesPerSector +
                  4;
      uint32_t value = 0;
      for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
      flags.push_back(value);
    }
    return flags;
  }
  void SetFlags(uint32_t value) {
    std::string bytes = Bytes();
    for (uint32_t copy = 0; copy < geometry.fatCount; ++copy) {
      size_t at = (geometry.reservedSectors + size_t{copy} * geometry.sectorsPerFat) *
                      geometry.bytesPerSector +
                  4;
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
    WriteBytes(bytes);
  }

  RunResult Copy(const std::string& fault = "") {
    std::map<std::string, std::string> env = {
        {"TESSARY_DRIVES", "X=" + image + ";H=" + files.path().string()}};
    if (!fault.empty()) env["TESSARY_FAULT"] = "image-write:" + fault;
    return testing_support::RunProgram(testing_support::ProgramPath("replix"),
                                       {"H:\\*.DAT", "X:\\", "/NOLIST"}, env);
  }

  dos::FatGeometry geometry;
  testing_support::TempDir files;
};

TEST_F(InUseMarkTest, ACutRunLeavesTheVolumeMarkedANormalOneClean) {
  const uint32_t clean = 0x0FFFFFFF, inUse = clean & ~dos::kFat32CleanShutdown;
  ASSERT_EQ(Flags(), (std::vector<uint32_t>{clean, clean}));
  RunResult done = Copy();
  EXPECT_EQ(done.code, 0) << done.err;
  EXPECT_EQ(Flags(), (std::vector<uint32_t>{clean, clean}));
  EXPECT_EQ(testing_support::FsckProblems(image), std::nullopt);

  // Cut after the mark and the first file's data: the volume asks for a check.
  ASSERT_EQ(Mtools("mdel", {"::A.DAT", "::B.DAT"}).code, 0);
  RunResult cut = Copy("4");
  EXPECT_NE(cut.code, 0);
  EXPECT_EQ(Flags(), (std::vector<uint32_t>{inUse, inUse}));
  EXPECT_EQ(testing_support::FsckProblems(image), kDirty);

  // A volume found marked stays marked after a run that completes: only a check clears it.
  RunResult after = Copy();
  EXPECT_EQ(after.code, 0) << after.err;
  EXPECT_EQ(Flags(), (std::vector<uint32_t>{inUse, inUse}));
  ASSERT_EQ(testing_support::RunTool("fsck.fat", {"-a", image}).code, 1);
  EXPECT_EQ(Flags(), (std::vector<uint32_t>{clean, clean}));

  // The other bits of the entry are kept as found (here the hard-error bit and the top four).
  SetFlags(0xF3FFFFFF | dos::kFat32CleanShutdown);
  ASSERT_EQ(Mtools("mdel", {"::A.DAT", "::B.DAT"}).code, 0);
  EXPECT_EQ(Copy("3").code, 4);
  EXPECT_EQ(Flags(), (std::vector<uint32_t>{0xF3FFFFFF, 0xF3FFFFFF}));
  SetFlags(0xF3FFFFFF | dos::kFat32CleanShutdown);
  EXPECT_EQ(Copy().code, 0);
  EXPECT_EQ(Flags(), (std::vector<uint32_t>{0xFBFFFFFF, 0xFBFFFFFF}));

  // A run that only reads writes nothing at all.
  std::string before = Bytes();
  RunResult listed = testing_support::RunProgram(testing_support::ProgramPath("lista"), {"X:\\"},
                                                 {{"TESSARY_DRIVES", "X=" + image}});
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_EQ(Bytes(), before);
}

// Where the write order must hold through power loss, the mark is on the medium before the
// first other write, and the clean bit goes only after the last write-back is.
TEST_F(InUseMarkTest, UnderSyncTheMarkHasABarrierOnEachSide) {
  std::vector<std::string> trace = TracedCopy("X=" + image + ",sync", files, "pwrite64,fdatasync");
  uint64_t first = uint64_t{geometry.reservedSectors} * geometry.bytesPerSector;
  uint64_t second = first + uint64_t{geometry.sectorsPerFat} * geometry.bytesPerSector;
  std::string marks = "W" + std::to_string(first) + " W" + std::to_string(second);
  std::string calls;
  static const std::regex written(R"(, \d+, (\d+)\) += \d+)");
  for (const std::string& line : trace) {
    std::smatch match;
    bool write = std::regex_search(line, match, written);
    calls += (calls.empty() ? "" : " ") + (write ? "W" + match[1].str() : std::string("F"));
  }
  EXPECT_TRUE(calls.starts_with(marks + " F W")) << calls;
  EXPECT_TRUE(calls.ends_with(" F " + marks + " F")) << calls;
  EXPECT_EQ(testing_support::FsckProblems(image), std::nullopt);
}

}  // namespace
}  // namespace fat_test
