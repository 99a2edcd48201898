// REPLIX /DIRECTORIES: a tree copy also makes the directories that get no file (empty ones,
// those whose files the modifiers leave out), with their long names and, with /ATTRIBUTES,
// their attributes; hidden and system ones only when +H or +S asks for them.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "copy/tests/replix_fixture.h"

namespace replix_test {
namespace {

namespace fs = std::filesystem;

class ReplixDirectories : public ::testing::TestWithParam<DriveKind> {};

INSTANTIATE_TEST_SUITE_P(Images, ReplixDirectories,
                         ::testing::Values(DriveKind::kFat12, DriveKind::kFat16, DriveKind::kFat32),
                         [](const auto& info) {
                           return testing_support::DriveKindName(info.param);
                         });

/// A game tree on the host drive: empty directories at several depths, long names, a
/// directory whose only file /EXCLUDE:*.BAK leaves out, a hidden one (a dot name) with a
/// plain one inside, a system one.
void MakeGameTree(TestDrive& source) {
  fs::path root = source.HostPath();
  for (const char* directory : {"Commander Keen/Saved Games", "empty", "a/b/c/deep", ".cache/x"})
    fs::create_directories(root / directory);
  source.Scratch().WriteFile("root/Commander Keen/keen1.exe", "keen");
  source.AddFile("DOCS\\OLD.BAK", "old");
  source.AddDirectory("SYS", 0x04);
}

RunResult RunReplix(const std::string& drives, const std::vector<std::string>& args) {
  return testing_support::RunProgram(testing_support::ProgramPath("replix"), args,
                                     {{"TESSARY_DRIVES", drives}, {"TESSARY_CURRENT", "E:\\"}});
}

TEST_P(ReplixDirectories, TreeGoesToTheImageAndBackWithEveryDirectory) {
  ReplixRun there(DriveKind::kHost, GetParam());
  MakeGameTree(there.source);

  // Without the option only the directories that get a file are made.
  RunResult result = there.Run({"C:\\...*.*", "D:\\PLAIN\\", "/CREATE", "/EXCLUDE:*.BAK"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(
      result.out,
      "Created   D:\\PLAIN\\COMMAN~1\\KEEN1.EXE\n  1 file(s) created,  1 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(ImagePaths(there.dest), (std::set<std::string>{"::/PLAIN/", "::/PLAIN/Commander Keen/",
                                                           "::/PLAIN/Commander Keen/KEEN1.EXE"}));

  result = there.Run({"C:\\...*.*", "D:\\GAMES\\", "/CREATE", "/DIR", "/EXCLUDE:*.BAK"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Created   D:\\GAMES\\A\\\n"
            "Created   D:\\GAMES\\A\\B\\\n"
            "Created   D:\\GAMES\\A\\B\\C\\\n"
            "Created   D:\\GAMES\\A\\B\\C\\DEEP\\\n"
            "Created   D:\\GAMES\\COMMAN~1\\\n"
            "Created   D:\\GAMES\\COMMAN~1\\KEEN1.EXE\n"
            "Created   D:\\GAMES\\COMMAN~1\\SAVEDG~1\\\n"
            "Created   D:\\GAMES\\DOCS\\\n"
            "Created   D:\\GAMES\\EMPTY\\\n"
            "  1 file(s) created,  8 dir(s) created,  1 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  // Once +HS lets them in, the hidden and the system directory follow with their attributes;
  // the directories that are there already are left alone.
  result = there.Run({"C:\\...*.*", "D:\\GAMES\\", "/DIRECTORIES", "/ATTRIBUTES", "+HS"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Created   D:\\GAMES\\CACHE~1\\\n"
            "Created   D:\\GAMES\\CACHE~1\\X\\\n"
            "Created   D:\\GAMES\\SYS\\\n"
            "  0 file(s) created,  3 dir(s) created,  0 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(there.dest.Attributes("GAMES\\CACHE~1"), 0x12);
  EXPECT_EQ(there.dest.Attributes("GAMES\\CACHE~1\\X"), 0x10);
  EXPECT_EQ(there.dest.Attributes("GAMES\\SYS"), 0x14);
  EXPECT_EQ(there.dest.Problems(), std::nullopt);

  EXPECT_EQ(
      ImagePaths(there.dest),
      (std::set<std::string>{
          "::/PLAIN/", "::/PLAIN/Commander Keen/", "::/PLAIN/Commander Keen/KEEN1.EXE", "::/GAMES/",
          "::/GAMES/.cache/", "::/GAMES/.cache/X/", "::/GAMES/A/", "::/GAMES/A/B/",
          "::/GAMES/A/B/C/", "::/GAMES/A/B/C/DEEP/", "::/GAMES/Commander Keen/",
          "::/GAMES/Commander Keen/KEEN1.EXE", "::/GAMES/Commander Keen/Saved Games/",
          "::/GAMES/DOCS/", "::/GAMES/EMPTY/", "::/GAMES/SYS/"}));

  // Back to a fresh host directory: the tree it started with, but for the file left out.
  testing_support::TempDir back;
  std::string drives = there.dest.DrivesEntry() + ";E=" + back.path().string();
  result = RunReplix(drives, {"D:\\GAMES\\...*.*", "E:\\", "/DIRECTORIES", "/NOLIST"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "  1 file(s) created,  8 dir(s) created,  1 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  result = RunReplix(drives, {"D:\\GAMES\\...*.*", "E:\\", "/D", "/NOLIST", "/ATT", "+HS"});
  EXPECT_EQ(result.out, "  0 file(s) created,  3 dir(s) created,  0 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  std::set<std::string> expected = HostPaths(there.source.HostPath());
  expected.erase("docs/old.bak");
  EXPECT_EQ(HostPaths(back.path()), expected);
}

// A full root directory on a floppy: the directory that cannot be made ends the run with the
// system's reason, after what was done (exit code 3) or with nothing done (4).
TEST(ReplixDirectoriesFailure, ADirectoryThatCannotBeMadeEndsTheRun) {
  struct Case {
    int filled;  // of the floppy's 224 root entries
    std::string out;
    int code;
  } cases[] = {
      {223, "Created   D:\\A.TXT\n  1 file(s) created,  1 file(s) verified.\n", 3},
      {224, "  0 file(s) created,  0 file(s) verified.\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filled);
    ReplixRun run(DriveKind::kHost, DriveKind::kFat12);
    if (c.filled == 223) run.source.AddFile("A.TXT", "a");
    run.source.AddDirectory("EMPTY");
    run.source.AddFile("LATER\\B.TXT", "b");
    std::vector<std::string> args = {"-i", run.dest.HostPath()};
    for (int i = 0; i < c.filled; ++i)
      args.push_back(run.dest.Scratch().WriteFile("fill/F" + std::to_string(i), "").string());
    args.push_back("::/");
    ASSERT_EQ(testing_support::RunTool("mcopy", args, Mtools()).code, 0);
    RunResult result = run.Run({"C:\\...*.*", "D:\\", "/DIRECTORIES"});
    EXPECT_EQ(result.err, "Can't make directory D:\\EMPTY\\: Permission denied\n");
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.code, c.code);
    EXPECT_FALSE(run.dest.Exists("LATER"));
    EXPECT_EQ(run.dest.Problems(), std::nullopt);
  }
}

}  // namespace
}  // namespace replix_test
