// REPLIX keeps the names that files already have beyond their 8.3 names: host names into
// images as long names and back, long names from image to image, through overwrites; a long
// name that is taken in the destination leaves the file with its 8.3 name alone.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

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

// ---- Identity by long name -----------------------------------------------------------------

/// Copies `content` onto the image as `path`, dated `hoursAhead` hours from now (mcopy -m).
void McopyDated(const TestDrive& drive, const std::string& content, const std::string& path,
                int hoursAhead) {
  testing_support::TempDir staged;
  fs::path file = staged.WriteFile("f", content);
  fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::hours(hoursAhead));
  RunResult made = testing_support::RunTool(
      "mcopy", {"-o", "-m", "-i", drive.HostPath(), file.string(), "::/" + path}, Mtools());
  ASSERT_EQ(made.code, 0) << made.err;
}

/// Removes `path` from the image through mtools.
void MdelOn(const TestDrive& drive, const std::string& path, const char* tool = "mdel") {
  RunResult done = testing_support::RunTool(tool, {"-i", drive.HostPath(), "::/" + path}, Mtools());
  ASSERT_EQ(done.code, 0) << done.err;
}

/// The content of the image's file `path`, named by its long name, through mtools.
std::string MtypeOf(const TestDrive& drive, const std::string& path) {
  RunResult typed =
      testing_support::RunTool("mtype", {"-i", drive.HostPath(), "::/" + path}, Mtools());
  EXPECT_EQ(typed.code, 0) << typed.err;
  return typed.out;
}

/// Writes a host file below a host drive's root, dated `hoursAhead` hours from now.
void WriteHost(const TestDrive& drive, const std::string& name, const std::string& content,
               int hoursAhead = 0) {
  fs::path file = fs::path(drive.HostPath()) / name;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::hours(hoursAhead));
  // Entries born in one tick of the host's clock tie; the next file is born after this one.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST_P(ReplixLongNames, AnotherSystemsTailOrderNeverSendsABackupToTheWrongFile) {
  // The other system handed out tails in creation order: "Long Name Two.txt" is LONGNA~1.TXT.
  ReplixRun run(GetParam(), DriveKind::kHost);
  McopyDated(run.source, "two", "Long Name Two.txt", 0);
  McopyDated(run.source, "one", "Long Name One.txt", 0);
  RunResult result = run.Run({"C:\\*.*", "D:\\"});
  EXPECT_EQ(result.out,
            "Created   D:\\LONGNA~1.TXT\nCreated   D:\\LONGNA~2.TXT\n"
            "  2 file(s) created,  2 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  McopyDated(run.source, "two, changed", "Long Name Two.txt", 2);
  result = run.Run({"C:\\*.*", "D:\\", "/IFNEWER"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Overwrote D:\\LONGNA~1.TXT\n  1 file(s) overwritten,  1 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  fs::path host = run.dest.HostPath();
  EXPECT_EQ(HostPaths(host), (std::set<std::string>{"Long Name One.txt", "Long Name Two.txt"}));
  EXPECT_EQ(testing_support::ReadHostFile(host / "Long Name Two.txt"), "two, changed");
  EXPECT_EQ(testing_support::ReadHostFile(host / "Long Name One.txt"), "one");
}

TEST_P(ReplixLongNames, ANewerReportGoesToTheEntryOfItsLongNameAndANewOneToAFreeAlias) {
  // Another system made the backup: "Report final.txt" is REPORT~2.TXT beside an unrelated
  // REPORT~1.TXT. On the host "Report final.txt" is REPORT~1.TXT, and "Report a.txt", added
  // later and sorting first, takes REPORT~2.TXT.
  ReplixRun run(DriveKind::kHost, GetParam());
  McopyDated(run.dest, "zzz", "Report zzz.txt", -2);
  McopyDated(run.dest, "final, old", "Report final.txt", -2);
  WriteHost(run.source, "Report final.txt", "final, new");
  WriteHost(run.source, "Report a.txt", "draft");
  RunResult result = run.Run({"C:\\*.*", "D:\\", "/IFNEWER"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Overwrote D:\\REPORT~2.TXT\nCreated   D:\\REPORT~3.TXT\n"
            "  1 file(s) created,  1 file(s) overwritten,  2 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.Problems(), std::nullopt);
  EXPECT_EQ(ImagePaths(run.dest),
            (std::set<std::string>{"::/Report a.txt", "::/Report final.txt", "::/Report zzz.txt"}));
  EXPECT_EQ(MtypeOf(run.dest, "Report final.txt"), "final, new");
  EXPECT_EQ(MtypeOf(run.dest, "Report a.txt"), "draft");
  EXPECT_EQ(MtypeOf(run.dest, "Report zzz.txt"), "zzz");
  // Up to date now: nothing is written again.
  result = run.Run({"C:\\*.*", "D:\\", "/IFNEWER"});
  EXPECT_EQ(result.out, "  0 file(s) created,  0 file(s) verified.\n");
  EXPECT_EQ(result.code, 4);
}

TEST_P(ReplixLongNames, AnUnrelatedFileUnderTheSameAliasIsNeverTouched) {
  struct Case {
    std::vector<std::string> options;
    std::string out;
    int code;
  };
  const std::string created =
      "Created   D:\\REPORT~2.TXT\n  1 file(s) created,  1 file(s) verified.\n";
  const Case cases[] = {
      {{}, created, 0},
      {{"/OVERWRITE"}, created, 0},
      {{"/IFMISSING"}, created, 0},
      {{"/IFNEWER"}, created, 0},
      {{"/BACKUP"}, created, 0},
      {{"/IFEXISTS"}, "  0 file(s) created,  0 file(s) verified.\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(JoinedArguments(c.options));
    ReplixRun run(DriveKind::kHost, GetParam());
    McopyTo(run.dest, "other", "Report other.txt");
    WriteHost(run.source, "Report final.txt", "final");
    std::vector<std::string> args = {"C:\\REPORT~1.TXT", "D:\\"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult result = run.Run(args);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(run.dest.Problems(), std::nullopt);
    std::set<std::string> expected = {"::/Report other.txt"};
    if (c.code == 0) expected.insert("::/Report final.txt");
    EXPECT_EQ(ImagePaths(run.dest), expected);
    EXPECT_EQ(MtypeOf(run.dest, "Report other.txt"), "other");
    if (c.code == 0) {
      EXPECT_EQ(MtypeOf(run.dest, "Report final.txt"), "final");
    }
  }
}

TEST_P(ReplixLongNames, AFileCopiedUnderATailKeepsItOnTheHostAndIsNeverCopiedTwice) {
  ReplixRun run(GetParam(), DriveKind::kHost);
  for (int i = 1; i <= 6; ++i) McopyTo(run.source, "gone", "Report " + std::to_string(i) + ".txt");
  McopyDated(run.source, "final", "Report final.txt", 0);
  for (int i = 1; i <= 6; ++i) MdelOn(run.source, "Report " + std::to_string(i) + ".txt");
  RunResult result = run.Run({"C:\\*.*", "D:\\"});
  EXPECT_EQ(result.out, "Created   D:\\REPORT~7.TXT\n  1 file(s) created,  1 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  const std::string overwrote =
      "Overwrote D:\\REPORT~7.TXT\n  1 file(s) overwritten,  1 file(s) verified.\n";
  const std::pair<const char*, std::string> later[] = {
      {"/IFEXISTS", overwrote},
      {"/IFNEWER", "  0 file(s) created,  0 file(s) verified.\n"},
      {"/MODIFIED/OVERWRITE", overwrote},
      {"/MODIFIED/OVERWRITE", "REPLIX: No files match C:\\*.*\n"},
  };
  for (const auto& [option, out] : later) {
    result = run.Run({"C:\\*.*", "D:\\", option});
    EXPECT_EQ(result.out + (result.code == 2 ? result.err : ""), out) << option;
  }
  fs::path host = run.dest.HostPath();
  EXPECT_EQ(HostPaths(host), (std::set<std::string>{"Report final.txt"}));
  EXPECT_EQ(testing_support::ReadHostFile(host / "Report final.txt"), "final");
}

TEST_P(ReplixLongNames, ADirectoryCopiedInTwoRunsStaysOneDirectory) {
  // "Reports. old" took REPORT~2.OL beside a directory since removed; the host would alias it
  // REPORT~1.OLD by itself.
  ReplixRun run(GetParam(), DriveKind::kHost);
  MmdOn(run.source, "Reports. older");
  MmdOn(run.source, "Reports. old");
  MdelOn(run.source, "Reports. older", "mrd");
  McopyTo(run.source, "a", "Reports. old/first.txt");
  RunResult result = run.Run({"C:\\...*.*", "D:\\", "/NOLIST"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.code, 0);
  McopyTo(run.source, "b", "Reports. old/second.txt");
  result = run.Run({"C:\\...*.*", "D:\\", "/IFMISSING"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Created   D:\\REPORT~2.OL\\SECOND.TXT\n  1 file(s) created,  1 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(HostPaths(run.dest.HostPath()),
            (std::set<std::string>{"Reports. old/", "Reports. old/first.txt",
                                   "Reports. old/second.txt"}));
}

TEST_P(ReplixLongNames, FilesGoIntoTheDirectoryOfTheirDirectorysLongName) {
  // On the image "Reports. old" is REPORT~2.OL; on the host it is REPORT~1.OLD.
  ReplixRun run(DriveKind::kHost, GetParam());
  MmdOn(run.dest, "Reports. older");
  MmdOn(run.dest, "Reports. old");
  MdelOn(run.dest, "Reports. older", "mrd");
  McopyTo(run.dest, "kept", "Reports. old/kept.txt");
  RunResult made = testing_support::RunTool(
      "mmd", {"-D", "a", "-i", run.dest.HostPath(), "::/Reports. other"}, Mtools());
  ASSERT_EQ(made.code, 0) << made.err;
  WriteHost(run.source, "Reports. old/new.txt", "new");
  WriteHost(run.source, "Reports. old/Deeper one/deep.txt", "deep");
  RunResult result = run.Run({"C:\\...*.*", "D:\\"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Created   D:\\REPORT~2.OL\\NEW.TXT\n"
            "Created   D:\\REPORT~2.OL\\DEEPER~1\\DEEP.TXT\n"
            "  2 file(s) created,  2 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.Problems(), std::nullopt);
  EXPECT_EQ(ImagePaths(run.dest),
            (std::set<std::string>{"::/Reports. old/", "::/Reports. old/kept.txt",
                                   "::/Reports. old/NEW.TXT", "::/Reports. old/Deeper one/",
                                   "::/Reports. old/Deeper one/DEEP.TXT", "::/Reports. other/"}));
}

TEST_P(ReplixLongNames, ADirectoryOfAnotherLongNameUnderTheSameAliasIsLeftAlone) {
  ReplixRun run(DriveKind::kHost, GetParam());
  MmdOn(run.dest, "Reports other");
  McopyTo(run.dest, "other", "Reports other/NEW.TXT");
  WriteHost(run.source, "Reports old/new.txt", "new");
  RunResult result = run.Run({"C:\\...*.*", "D:\\"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Created   D:\\REPORT~2\\NEW.TXT\n  1 file(s) created,  1 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.Problems(), std::nullopt);
  EXPECT_EQ(ImagePaths(run.dest),
            (std::set<std::string>{"::/Reports old/", "::/Reports old/NEW.TXT", "::/Reports other/",
                                   "::/Reports other/NEW.TXT"}));
  EXPECT_EQ(MtypeOf(run.dest, "Reports other/NEW.TXT"), "other");
  EXPECT_EQ(MtypeOf(run.dest, "Reports old/NEW.TXT"), "new");
}

/// Each file of the image's directory `dir` (a path from the root) in directory order: its 8.3
/// name as mdir shows it ("SMALLF~1 TXT") with its long name.
std::vector<std::pair<std::string, std::string>> AliasesIn(const TestDrive& drive,
                                                           const std::string& dir) {
  RunResult listed =
      testing_support::RunTool("mdir", {"-i", drive.HostPath(), "::/" + dir}, Mtools());
  EXPECT_EQ(listed.code, 0) << listed.err;
  static const std::regex kFile(R"(^(.{12}) +\d+ \d{4}-\d\d-\d\d +\d+:\d\d  (.*)$)");
  std::vector<std::pair<std::string, std::string>> aliases;
  std::stringstream lines(listed.out);
  std::smatch file;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_match(line, file, kFile)) aliases.emplace_back(file[1], file[2]);
  return aliases;
}

// Many long names sharing a prefix, copied where other long names of that prefix hold the
// aliases the host gave them: each takes the lowest free tail, holes first.
TEST_P(ReplixLongNames, LongNamesSharingAPrefixTakeTheLowestFreeTails) {
  ReplixRun run(DriveKind::kHost, GetParam());
  run.dest.AddDirectory("SUB");
  auto number = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  for (int n = 1; n <= 30; ++n) {
    run.source.Scratch().WriteFile("root/A/small file with a long name " + number(n) + ".txt", "a");
    run.source.Scratch().WriteFile("root/B/small file with a long name " + number(n) + " b.txt",
                                   "b");
  }
  RunResult result = run.Run({"C:\\A\\*.*", "D:\\SUB\\", "/NOLIST", "/NOVERIFY"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "  30 file(s) created.\n");
  MdelOn(run.dest, "SUB/small file with a long name 04.txt");
  MdelOn(run.dest, "SUB/small file with a long name 17.txt");
  result = run.Run({"C:\\B\\*.*", "D:\\SUB\\", "/NOVERIFY"});
  std::string created = "Created   D:\\SUB\\SMALLF~4.TXT\nCreated   D:\\SUB\\SMALL~17.TXT\n";
  for (int n = 31; n <= 58; ++n)
    created += "Created   D:\\SUB\\SMALL~" + std::to_string(n) + ".TXT\n";
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, created + "  30 file(s) created.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.Problems(), std::nullopt);
  // The first copy's names stand where they were, the second's fill the holes, then follow.
  auto alias = [](int n) {
    return n < 10 ? "SMALLF~" + std::to_string(n) + " TXT" : "SMALL~" + std::to_string(n) + " TXT";
  };
  std::vector<std::pair<std::string, std::string>> expected;
  for (int n = 1; n <= 58; ++n) {
    int source = n <= 30 ? n : n - 28;
    std::string suffix = n <= 30 ? ".txt" : " b.txt";
    if (n == 4 || n == 17) source = n == 4 ? 1 : 2, suffix = " b.txt";
    expected.emplace_back(alias(n), "small file with a long name " + number(source) + suffix);
  }
  EXPECT_EQ(AliasesIn(run.dest, "SUB"), expected);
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
