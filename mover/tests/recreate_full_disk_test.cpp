// The re-creation move on a disk that fills up: the new directory takes the last free cluster,
// its subdirectory cannot be made. RELOKA reports the refusal and moves nothing, and every
// file is still in the old tree on a volume that fsck finds clean.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "mover/tests/mover_fixture.h"

namespace {

using mover_testing::RunReloka;
using mover_testing::Snapshot;
using testing_support::DriveKind;
using testing_support::RunResult;
using testing_support::TestDrive;

/// The free bytes of an image as mtools counts them.
uint64_t FreeBytes(const TestDrive& drive) {
  RunResult dir = testing_support::RunTool("mdir", {"-i", drive.HostPath(), "::"},
                                           testing_support::MtoolsEnvironment());
  std::smatch match;
  EXPECT_TRUE(std::regex_search(dir.out, match, std::regex("([0-9 ]+) bytes free"))) << dir.out;
  return std::stoull(std::regex_replace(match[1].str(), std::regex(" "), ""));
}

/// The bytes of one cluster, from the image's boot sector.
uint64_t ClusterBytes(const TestDrive& drive) {
  std::ifstream image(drive.HostPath(), std::ios::binary);
  unsigned char boot[14] = {};
  image.read(reinterpret_cast<char*>(boot), sizeof boot);
  return (boot[11] | boot[12] << 8) * uint64_t{boot[13]};
}

TEST(RecreateFullDisk, SubdirectoryThatCannotBeMadeMovesNothing) {
  TestDrive drive(DriveKind::kFat12);
  drive.AddFile("OLD\\SUB\\LOW.TXT", "low");
  drive.AddFile("OLD\\TOP.TXT", "top");
  drive.AddFile("FILL.BIN", std::string(FreeBytes(drive) - ClusterBytes(drive), 'f'));
  ASSERT_EQ(FreeBytes(drive), ClusterBytes(drive));
  auto before = Snapshot(drive, "OLD");

  RunResult result = RunReloka(drive, {"C:\\OLD", "C:\\NEW"},
                               {{"TESSARY_DRIVES", drive.DrivesEntry() + ",remote"}});
  EXPECT_EQ(result.out, "  0 directory(s) moved.\n");
  EXPECT_EQ(result.err, "Can't create directory C:\\NEW\\SUB: Permission denied\n");
  EXPECT_EQ(result.code, 4);
  EXPECT_EQ(Snapshot(drive, "OLD"), before);
  EXPECT_EQ(drive.List("NEW"), std::vector<std::string>{});
  EXPECT_EQ(drive.Problems(), std::nullopt);
}

}  // namespace
