// ZAPF and PRUNA when the run cannot go on: the memory runs out in the middle of the walk, or
// the image stops taking writes. Each ends with its message and exit code, and nothing is lost
// beyond what it reported: every file it did not report deleted is still there, whole, and
// the image has at worst clusters that no file owns.

#include <cstdio>
#include <regex>
#include <sstream>

#include "filetools/tests/removal_fixture.h"

namespace removal_testing {
namespace {

/// A budget that holds the walk of the root with two files but not of a directory of 40.
constexpr char kShortMemory[] = "1500";
constexpr int kWideDirectory = 40;

/// "Deleted " and the listing line of a file with the drive's default stamp.
std::string Deleted(const std::string& name, int size) {
  char line[80];
  std::snprintf(line, sizeof line, "Deleted %-13s %12d  1-11-93  12:00:00 A    \n", name.c_str(),
                size);
  return line;
}

class RemovalFailureTest : public RemovalTest {
 protected:
  RunResult RunWith(const std::string& program, const std::vector<std::string>& args,
                    const std::string& variable, const std::string& value) const {
    std::map<std::string, std::string> env = drive.Environment();
    env[variable] = value;
    return testing_support::RunProgram(testing_support::ProgramPath(program), args, env);
  }

  /// Two .BAK files in the root, then BIG holding kWideDirectory more.
  void AddWideTree() {
    drive.AddFile("A.BAK", "a");
    drive.AddFile("B.BAK", "bb");
    for (int i = 0; i < kWideDirectory; ++i)
      drive.AddFile("BIG\\F" + std::to_string(i) + ".BAK", "f");
  }
};

TEST_P(RemovalFailureTest, ZapfOutOfMemoryStopsAfterTheFilesItDeleted) {
  AddWideTree();
  RunResult result =
      RunWith("zapf", {"C:\\...*.BAK", "/NOCONFIRM"}, "TESSARY_MEMORY", kShortMemory);
  EXPECT_EQ(result.out, "\nC:\\\n" + Deleted("A.BAK", 1) + Deleted("B.BAK", 2));
  EXPECT_EQ(result.err, "Out of memory.\n");
  EXPECT_EQ(result.code, 3);
  ExpectGone({"A.BAK", "B.BAK"});
  EXPECT_EQ(drive.List("BIG").size(), size_t{kWideDirectory});
  EXPECT_EQ(drive.Problems(), std::nullopt);
}

TEST_P(RemovalFailureTest, PrunaOutOfMemoryRemovesNothing) {
  drive.AddDirectory("EMPTY");
  for (int i = 0; i < kWideDirectory; ++i) drive.AddDirectory("BIG\\D" + std::to_string(i));
  RunResult result = RunWith("pruna", {"C:\\...*", "/NOCONFIRM"}, "TESSARY_MEMORY", kShortMemory);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Out of memory.\n");
  EXPECT_EQ(result.code, 3);
  ExpectKept({"EMPTY", "BIG"});
  EXPECT_EQ(drive.List("BIG").size(), size_t{kWideDirectory});
}

INSTANTIATE_TEST_SUITE_P(Drives, RemovalFailureTest,
                         ::testing::ValuesIn(testing_support::AllDriveKinds()), KindName);

#ifdef TESSARY_FAULT_HOOKS

/// fsck findings other than lost clusters and a second FAT copy behind the first. On FAT32
/// the FSInfo free count may be unknown, or (with lost clusters) the count of the FAT as it is
/// on the image, before fsck reclaims them, and the volume is marked in use.
std::string Damage(const std::string& findings) {
  static const std::regex harmless(
      "Reclaimed [0-9]+ unused clusters? \\([0-9]+ bytes\\)\\.|FATs differ but appear to be "
      "intact\\.|  Using first FAT\\.|Leaving filesystem unchanged\\.|Free cluster summary "
      "uninitialized \\(should be [0-9]+\\)|Dirty bit is set\\. Fs was not properly unmounted and "
      "some data may be corrupt\\.| Automatically removing dirty bit\\.");
  static const std::regex lostCount(
      "Free cluster summary wrong \\([0-9]+ vs\\. really [0-9]+\\)|  Auto-correcting\\.");
  bool lost = findings.find("Reclaimed ") != std::string::npos;
  std::string damage;
  std::stringstream lines(findings);
  for (std::string line; std::getline(lines, line);)
    if (!std::regex_match(line, harmless) && !(lost && std::regex_match(line, lostCount)))
      damage += line + "\n";
  return damage;
}

class ZapfImageWriteFault : public RemovalFailureTest {};

// The image refuses every write from the Nth on, for each N across the deletion of four files.
TEST_P(ZapfImageWriteFault, FilesNotReportedDeletedStayWhole) {
  const std::vector<std::string> names = {"W.BAK", "X.BAK", "Y.BAK", "Z.BAK"};
  std::map<std::string, std::string> contents;
  for (size_t i = 0; i < names.size(); ++i)
    contents[names[i]] = std::string(1500 * (i + 1), static_cast<char>('w' + i));
  // Three writes a file (its entry and the two FAT copies), five on FAT32 (and its FSInfo),
  // where the in-use mark also goes to both FAT copies before the first and after the last.
  int writes = GetParam() == testing_support::DriveKind::kFat32 ? 25 : 13;
  for (int failing = 1; failing <= writes; ++failing) {
    TestDrive image{GetParam()};
    for (const auto& [name, content] : contents) image.AddFile(name, content);
    std::map<std::string, std::string> env = image.Environment();
    env["TESSARY_FAULT"] = "image-write:" + std::to_string(failing);
    RunResult result = testing_support::RunProgram(testing_support::ProgramPath("zapf"),
                                                   {"C:\\*.BAK", "/NOCONFIRM"}, env);
    SCOPED_TRACE("image-write:" + std::to_string(failing));
    int deleted = 0;
    for (const std::string& name : names) {
      bool reported = result.out.find("Deleted " + name) != std::string::npos;
      deleted += reported;
      if (reported) {
        EXPECT_FALSE(image.Exists(name)) << name;
      } else if (image.Exists(name)) {
        EXPECT_EQ(image.ReadFile(name), contents[name]) << name;
      } else {
        // Its entry went before the write of its FAT failed: gone, its clusters lost.
        EXPECT_NE(result.err.find("Can't delete C:\\" + name + ": Write fault\n"),
                  std::string::npos)
            << name;
      }
    }
    // A fault in the last write-back, after every report, is told at the end.
    bool lastWriteBack = result.err.ends_with("Drive C: Write fault\n");
    EXPECT_EQ(result.code, deleted == 4 && !lastWriteBack ? 0 : deleted > 0 ? 3 : 4) << result.err;
    EXPECT_EQ(Damage(image.Problems().value_or("")), "");
  }
}

// A long name whose first slot ends the root's first sector: its sectors are written before
// the entry's, so an interruption leaves at worst the file without its long name.
TEST_P(ZapfImageWriteFault, NoLongNameOutlivesItsEntry) {
  const std::vector<std::string> names = {"First long name.txt", "Second long one.txt",
                                          "Third long name.txt", "Fourth long name.txt",
                                          "Fifth long name.txt", "Sixth long name.txt"};
  for (int failing = 1; failing <= 4; ++failing) {
    TestDrive image{GetParam()};
    testing_support::TempDir staged;
    std::string file = staged.WriteFile("staged", "sixth").string();
    for (const std::string& name : names)
      ASSERT_EQ(testing_support::RunTool("mcopy", {"-i", image.HostPath(), file, "::/" + name},
                                         {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", "/dev/null"}})
                    .code,
                0);
    std::map<std::string, std::string> env = image.Environment();
    env["TESSARY_FAULT"] = "image-write:" + std::to_string(failing);
    RunResult result = testing_support::RunProgram(testing_support::ProgramPath("zapf"),
                                                   {"C:\\SIXTHL~1.TXT"}, env);
    SCOPED_TRACE("image-write:" + std::to_string(failing));
    std::string problems = image.Problems().value_or("");
    EXPECT_EQ(problems.find("Orphaned"), std::string::npos) << problems;
    if (image.Exists("SIXTHL~1.TXT")) {
      EXPECT_EQ(image.ReadFile("SIXTHL~1.TXT"), "sixth");
    }
    // The entry and its long name go first; when the FAT's write fails after that, at the
    // end, the file is gone, its clusters lost, and the failure told.
    if (result.out.find("Deleted SIXTHL~1.TXT") != std::string::npos) {
      EXPECT_FALSE(image.Exists("SIXTHL~1.TXT"));
      EXPECT_TRUE(result.err.ends_with("Drive C: Write fault\n")) << result.err;
      EXPECT_EQ(result.code, 3);
    } else {
      EXPECT_EQ(result.code, 4) << result.out << result.err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Images, ZapfImageWriteFault,
                         ::testing::Values(testing_support::DriveKind::kFat12,
                                           testing_support::DriveKind::kFat16,
                                           testing_support::DriveKind::kFat32),
                         KindName);

#endif

}  // namespace
}  // namespace removal_testing
