// REPLIX keeps the names that files already have beyond their 8.3 names: host names into
// images as long names and back, long names from image to image, through overwrites; a long
// name that is taken in the destination leaves the file with its 8.3 name alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "copy/tests/replix_fixture.h"

namespace replix_test {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> Mtools() {
  return {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", "/dev/null"}, {"LC_ALL", "C.UTF-8"}};
}

/// Every path on the image as mtools shows it, long names where an entry has one.
std::set<std::string> ImagePaths(const TestDrive& drive) {
  RunResult listed =
      testing_support::RunTool("mdir", {"-/", "-b", "-i", drive.HostPath(), "::/"}, Mtools());
  std::set<std::string> paths;
  std::stringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) paths.insert(line);
  return paths;
}

/// Every path below the host directory `root`, a directory's with a trailing '/'.
std::set<std::string> HostPaths(const fs::path& root) {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    paths.insert(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
  return paths;
}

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

TEST_P(ReplixLongNames, ImageToImageKeepsLongNamesAndFindsEachFileByItsOwn) {
  ReplixRun run(GetParam(), GetParam());
  MmdOn(run.source, "Long Directory");
  McopyTo(run.source, "in", "Long Directory/A long file name.txt");
  // The source's "Clash name.txt" is CLASHN~2.TXT and its CLASHN~1.TXT is another file; the
  // destination holds "Clash name.txt" as CLASHN~1.TXT. Each file goes to the entry of its
  // own long name: "Clash name first.txt" to a new CLASHN~2.TXT.
  McopyTo(run.source, "first", "Clash name first.txt");
  McopyTo(run.source, "clash", "Clash name.txt");
  McopyTo(run.dest, "old", "Clash name.txt");
  McopyTo(run.dest, "old", "Kept Name.txt");
  run.source.AddFile("KEPTNA~1.TXT", "new");
  RunResult result = run.Run({"C:\\...*.*", "D:\\", "/OVERWRITE"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Created   D:\\CLASHN~2.TXT\n"
            "Overwrote D:\\CLASHN~1.TXT\n"
            "Overwrote D:\\KEPTNA~1.TXT\n"
            "Created   D:\\LONGDI~1\\ALONGF~1.TXT\n"
            "  2 file(s) created,  2 file(s) overwritten,  4 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.Problems(), std::nullopt);
  EXPECT_EQ(
      ImagePaths(run.dest),
      (std::set<std::string>{"::/Clash name.txt", "::/Clash name first.txt", "::/Kept Name.txt",
                             "::/Long Directory/", "::/Long Directory/A long file name.txt"}));
  EXPECT_EQ(run.dest.ReadFile("CLASHN~1.TXT"), "clash");
  EXPECT_EQ(run.dest.ReadFile("CLASHN~2.TXT"), "first");
  EXPECT_EQ(run.dest.ReadFile("KEPTNA~1.TXT"), "new");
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

}  // namespace
}  // namespace replix_test
