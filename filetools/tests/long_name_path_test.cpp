// Long names typed in paths, on host and image drives: a directory component that is no 8.3
// name but the long name of an entry (as the drive compares them) names it, for every tool;
// wildcards still match 8.3 names only, listings and messages show 8.3 names, and a long name
// that names nothing says so and points to the short names.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "filetools/tests/lista_usage.h"
#include "testing/expect_run.h"
#include "testing/program_run.h"
#include "testing/test_drive.h"

namespace {

using testing_support::DriveKind;
using testing_support::ExpectRun;
using testing_support::RunResult;
using testing_support::TestDrive;

std::string Hint(const std::string& name) {
  return "No entry there has the long name \"" + name +
         "\"; LISTA /LONG shows short names with their long names.\n";
}

class LongNamePathTest : public testing::TestWithParam<DriveKind> {
 protected:
  // C:\GAMES\Commander Keen 4\ (COMMAN~1) holds KEEN4.EXE; C:\README.TXT beside GAMES.
  void SetUp() override {
    drive.AddFile("README.TXT", "read me");
    if (drive.IsImage()) {
      drive.AddDirectory("GAMES");
      Mtools("mmd", {"::/GAMES/Commander Keen 4"});
      testing_support::TempDir staged;
      Mtools("mcopy",
             {staged.WriteFile("k", "keen").string(), "::/GAMES/Commander Keen 4/KEEN4.EXE"});
    } else {
      drive.Scratch().WriteFile("root/GAMES/Commander Keen 4/KEEN4.EXE", "keen");
    }
  }

  void Mtools(const std::string& tool, std::vector<std::string> args) const {
    args.insert(args.begin(), {"-i", drive.HostPath()});
    RunResult made = testing_support::RunTool(tool, args, testing_support::MtoolsEnvironment());
    ASSERT_EQ(made.code, 0) << made.err;
  }

  /// The host file of `name` in Commander Keen 4, or its path on the image.
  std::string InKeen(const std::string& name) const {
    if (drive.IsImage()) return "GAMES\\COMMAN~1\\" + name;
    return drive.HostPath() + "/GAMES/Commander Keen 4/" + name;
  }
  std::string ReadInKeen(const std::string& name) const {
    return drive.IsImage() ? drive.ReadFile(InKeen(name))
                           : testing_support::ReadHostFile(InKeen(name));
  }

  RunResult Run(const std::string& program, const std::vector<std::string>& args) const {
    std::map<std::string, std::string> env = drive.Environment();
    env["TESSARY_CURRENT"] = "C:\\";
    return testing_support::RunProgram(testing_support::ProgramPath(program), args, env);
  }

  TestDrive drive{GetParam()};
};

TEST_P(LongNamePathTest, ALongNameInAPathNamesItsEntryForEveryTool) {
  const std::string keen = "C:\\GAMES\\COMMAN~1\\KEEN4.EXE\n";
  ExpectRun(Run("lista", {"C:\\GAMES\\Commander Keen 4\\*.*", "/BARE"}), keen, "", 0);
  ExpectRun(Run("lista", {"C:\\GAMES\\Commander Keen 4\\...*.EXE", "/BARE"}), keen, "", 0);
  // An image compares long names ignoring case; a host drive takes the host name exactly.
  if (drive.IsImage())
    ExpectRun(Run("lista", {"c:\\games\\COMMANDER keen 4\\*.*", "/BARE"}), keen, "", 0);
  ExpectRun(Run("lista", {"GAMES\\Commander Keen 4\\KEEN4.EXE", "/BARE"}), keen, "", 0);
  ExpectRun(Run("flago", {"+R", "C:\\GAMES\\Commander Keen 4\\KEEN4.EXE", "/NOLIST"}),
            "  Set attributes of 1 file.\n", "", 0);
  ExpectRun(Run("lista", {"C:\\GAMES\\COMMAN~1\\*.*", "+R", "/BARE"}), keen, "", 0);
  ExpectRun(
      Run("replix", {"C:\\README.TXT", "C:\\GAMES\\Commander Keen 4\\"}),
      "Created   C:\\GAMES\\COMMAN~1\\README.TXT\n  1 file(s) created,  1 file(s) verified.\n", "",
      0);
  EXPECT_EQ(ReadInKeen(drive.IsImage() ? "README.TXT" : "readme.txt"), "read me");
  RunResult deleted = Run("zapf", {"C:\\GAMES\\Commander Keen 4\\README.TXT"});
  EXPECT_EQ(deleted.err, "");
  EXPECT_EQ(deleted.code, 0);
  EXPECT_TRUE(deleted.out.starts_with("\nC:\\GAMES\\COMMAN~1\\\nDeleted README.TXT"))
      << deleted.out;
  ExpectRun(Run("lista", {"C:\\GAMES\\COMMAN~1\\*.*", "/BARE"}), keen, "", 0);
  EXPECT_EQ(drive.Problems(), std::nullopt);
}

TEST_P(LongNamePathTest, WildcardsMatchShortNamesOnly) {
  ExpectRun(Run("lista", {"C:\\GAMES\\*Keen*\\*.*", "/BARE"}), "",
            "LISTA: No files match C:\\GAMES\\*Keen*\\*.*\n", 2);
  ExpectRun(Run("lista", {"C:\\GAMES\\COMM*\\*.*", "/BARE"}), "C:\\GAMES\\COMMAN~1\\KEEN4.EXE\n",
            "", 0);
}

TEST_P(LongNamePathTest, ALongNameThatNamesNothingPointsToTheShortNames) {
  ExpectRun(Run("lista", {"C:\\GAMES\\Commander Keen 5\\*.*"}), "",
            "Multiple name-specs not allowed in directory paths.\n" + Hint("Commander Keen 5") +
                kListaUsage,
            4);
  ExpectRun(Run("lista", {"C:\\GAMES\\CommanderKeen5\\*.*"}), "",
            "LISTA: Path not found: C:\\GAMES\\CommanderKeen5\\\n" + Hint("CommanderKeen5"), 1);
  // A missing 8.3 name is only not found.
  ExpectRun(Run("lista", {"C:\\GAMES\\KEEN5\\*.*"}), "",
            "LISTA: Path not found: C:\\GAMES\\KEEN5\\\n", 1);
}

INSTANTIATE_TEST_SUITE_P(Drives, LongNamePathTest,
                         testing::Values(DriveKind::kHost, DriveKind::kFat12, DriveKind::kFat32),
                         [](const auto& info) {
                           return testing_support::DriveKindName(info.param);
                         });

}  // namespace
