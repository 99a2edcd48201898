// REPLIX keeps the names that files already have beyond their 8.3 names: host names into
// images as long names and back, long names from image to image, through overwrites; a long
// name that is taken in the destination leaves the file with its 8.3 name alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "copy/tests/replix_fixture.h"

namespace replix_test {
namespace {

namespace fs = std::filesystem;

void McopyTo(const TestDrive& drive, const std::string& content, const std::string& path) {
  testing_support::TempDir staged;
  RunResult made = testing_support::RunTool(
      "mcopy", {"-i", drive.HostPath(), staged.WriteFile("f", content).string(), "::/" + path},
      Mtools());
  ASSERT_EQ(made.code, 0) << made.err;
}

void MmdOn(const TestDrive& drive, const std::string& path) {
  RunResult made =
      testing_support::RunTool("mmd", {"-i", drive.HostPath(), "::/" + path}, Mtools());
  ASSERT_EQ(made.code, 0) << made.err;
}

class ReplixLongNames : public ::testing::TestWithParam<DriveKind> {};

INSTANTIATE_TEST_SUITE_P(Images, ReplixLongNames,
                         ::testing::Values(DriveKind::kFat12, DriveKind::kFat16),
                         [](const auto& info) {
                           return testing_support::DriveKindName(info.param);
                         });

TEST_P(ReplixLongNames, HostNamesBecomeLongNamesAndComeBack) {
  const std::vector<std::string> files = {"Commander Keen/Installation Guide.txt",
                                          "Commander Keen/keen1.exe",
                                          "Commander Keen/Saved Games/slot 1.sav",
                                          "My Documents/letter to mum.final.doc",
                                          "Mixed.Txt",
                                          "My Notes",
                                          "archive.tar.gz",
                                          "Caf\xc3\xa9 M\xc3\xbcller.txt",
                                          "readme.txt"};
  ReplixRun there(DriveKind::kHost, GetParam());
  for (const std::string& file : files) there.source.Scratch().WriteFile("root/" + file, file);
  RunResult result = there.Run({"C:\\...*.*", "D:\\GAMES\\", "/CREATE", "/NOLIST"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "  9 file(s) created,  9 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(there.dest.Problems(), std::nullopt);
  // Plain 8.3 names in lower case are the 8.3 names themselves.
  std::set<std::string> expected = {"::/GAMES/"};
  for (std::string path : HostPaths(there.source.HostPath()))
    if (path != "readme.txt" && path != "Commander Keen/keen1.exe")
      expected.insert("::/GAMES/" + path);
  expected.insert({"::/GAMES/README.TXT", "::/GAMES/Commander Keen/KEEN1.EXE"});
  EXPECT_EQ(ImagePaths(there.dest), expected);

  // Back from the image to a fresh host directory: the host names it started with.
  testing_support::TempDir back;
  std::map<std::string, std::string> env = {
      {"TESSARY_DRIVES", there.dest.DrivesEntry() + ";E=" + back.path().string()},
      {"TESSARY_CURRENT", "E:\\"}};
  result = testing_support::RunProgram(testing_support::ProgramPath("replix"),
                                       {"D:\\GAMES\\...*.*", "E:\\", "/NOLIST"}, env);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(HostPaths(back.path()), HostPaths(there.source.HostPath()));
  for (const std::string& file : files)
    EXPECT_EQ(testing_support::ReadHostFile(back.path() / file), file);
}

TEST_P(ReplixLongNames, ImageToImageKeepsLongNamesOverwritesKeepTheirsClashesFallBack) {
  ReplixRun run(GetParam(), GetParam());
  MmdOn(run.source, "Long Directory");
  McopyTo(run.source, "in", "Long Directory/A long file name.txt");
  // The source's "Clash name.txt" is CLASHN~2.TXT; the destination's CLASHN~1.TXT has that
  // long name, and keeps it when the source's CLASHN~1.TXT overwrites it.
  McopyTo(run.source, "first", "Clash name first.txt");
  McopyTo(run.source, "clash", "Clash name.txt");
  McopyTo(run.dest, "old", "Clash name.txt");
  McopyTo(run.dest, "old", "Kept Name.txt");
  run.source.AddFile("KEPTNA~1.TXT", "new");
  RunResult result = run.Run({"C:\\...*.*", "D:\\", "/OVERWRITE", "/NOLIST"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "  2 file(s) created,  2 file(s) overwritten,  4 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.Problems(), std::nullopt);
  EXPECT_EQ(
      ImagePaths(run.dest),
      (std::set<std::string>{"::/Clash name.txt", "::/CLASHN~2.TXT", "::/Kept Name.txt",
                             "::/Long Directory/", "::/Long Directory/A long file name.txt"}));
  EXPECT_EQ(run.dest.ReadFile("CLASHN~2.TXT"), "clash");
  EXPECT_EQ(run.dest.ReadFile("KEPTNA~1.TXT"), "new");
  EXPECT_EQ(run.dest.ReadFile("CLASHN~1.TXT"), "first");
}

TEST_P(ReplixLongNames, ABackupLeavesTheLongNameWithTheNewFile) {
  ReplixRun run(DriveKind::kHost, GetParam());
  McopyTo(run.dest, "old", "Kept Name.txt");
  run.source.AddFile("KEPTNA~1.TXT", "new");
  RunResult result = run.Run({"C:\\KEPTNA~1.TXT", "D:\\", "/BACKUP", "/NOLIST"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.Problems(), std::nullopt);
  EXPECT_EQ(ImagePaths(run.dest), (std::set<std::string>{"::/KEPTNA~1.BAK", "::/Kept Name.txt"}));
  EXPECT_EQ(run.dest.ReadFile("KEPTNA~1.TXT"), "new");
  EXPECT_EQ(run.dest.ReadFile("KEPTNA~1.BAK"), "old");
}

#ifdef TESSARY_FAULT_HOOKS
// A long name that needs a directory to grow, and the growth's write fails: the failure is
// reported as the write fault it is, not taken for a full directory.
TEST_P(ReplixLongNames, AWriteFaultWhileTheDirectoryGrowsForALongNameIsReported) {
  ReplixRun run(DriveKind::kHost, GetParam());
  run.dest.AddDirectory("SUB");
  // SUB's first cluster full but for two slots, room for the 8.3 name alone.
  size_t slotsPerCluster = GetParam() == DriveKind::kFat12 ? 16 : 64;
  for (size_t i = 2; i + 2 < slotsPerCluster; ++i)
    run.dest.AddFile("SUB\\F" + std::to_string(i) + ".TXT", "x");
  run.source.Scratch().WriteFile("root/Long name file.txt", "long");
  // The zeroed cluster the directory grows by is the first write that reaches the image.
  RunResult result = run.Run({"C:\\*.*", "D:\\SUB\\"}, "", {{"TESSARY_FAULT", "image-write:1"}});
  EXPECT_EQ(result.err, "Can't write D:\\SUB\\LONGNA~1.TXT: Write fault\nDrive D: Write fault\n");
  EXPECT_EQ(result.out, "  0 file(s) created,  0 file(s) verified.\n");
  EXPECT_EQ(result.code, 4);
  EXPECT_EQ(run.dest.Problems(), std::nullopt);
  EXPECT_FALSE(run.dest.Exists("SUB\\LONGNA~1.TXT"));
}
#endif

}  // namespace
}  // namespace replix_test
