// The PATH commands of AUTOEXEC.BAT: which lines are PATH commands, where the install
// directory goes, when it is already there, and how the old file becomes AUTOEXEC.BAK.

#include "install/autoexec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "install/tests/install_fixture.h"

namespace install_test {
namespace {

TEST(PathIncludes, ComparesWholeElements) {
  struct Case {
    const char* value;
    const char* directory;
    bool included;
  };
  const Case cases[] = {
      {"C:\\DOS;C:\\TOOLS", "C:\\TOOLS", true},
      {"C:\\TOOLS2;C:\\DOS", "C:\\TOOLS", false},
      {"C:\\DOS;C:\\MY\\TOOLS", "C:\\TOOLS", false},
      {"c:\\tools\\;C:\\DOS", "C:\\TOOLS", true},
      {"C:\\DOS; C:\\TOOLS ", "C:\\TOOLS", true},
      {"C:\\;C:\\DOS", "C:", true},
      {"C:\\DOS", "C:", false},
      {"", "C:\\TOOLS", false},
      {";;", "C:\\TOOLS", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PathIncludes(c.value, c.directory), c.included) << c.value << " / " << c.directory;
}

const std::string kAlreadyIncluded =
    "PATH already included C:\\TOOLS.  No need to update C:\\AUTOEXEC.BAT\n";
const std::string kNoPath =
    "Warning: No PATH command was found in C:\\AUTOEXEC.BAT.  You must set\nyour path to "
    "include C:\\TOOLS.\n";

struct AutoexecCase {
  // Becomes the end of the test's name, so it must be unique in the list and made of characters
  // gtest accepts there, such as letters and digits.
  const char* name;
  std::string before;
  std::optional<std::string> after;  // none: the file is left alone, with `message`
  // Read only when `after` is empty, so the rewriting cases can leave it out.
  std::string message = kAlreadyIncluded;
};

class AutoexecUpdate : public ::testing::TestWithParam<AutoexecCase> {};

TEST_P(AutoexecUpdate, RewritesEveryPathCommandAndKeepsTheOldFile) {
  const AutoexecCase& param = GetParam();
  Installation installation;
  installation.c.AddFile("AUTOEXEC.BAT", param.before);
  // An older backup is already there in each case: a changed file must replace it, which needs the
  // delete before the rename, and an unchanged one must leave it as it was.
  installation.c.AddFile("AUTOEXEC.BAK", "older backup\r\n");
  RunResult result = installation.Run(kUpdateOnC);
  EXPECT_EQ(result.code, 0) << result.err;
  // The scratch file is gone either way: renamed to AUTOEXEC.BAT after a change, deleted
  // otherwise.
  EXPECT_FALSE(installation.c.Exists("AUTOEXEC.CV"));
  if (param.after) {
    EXPECT_EQ(result.err, UpdateQuestions() + UpdatedReport());
    EXPECT_EQ(installation.c.ReadFile("AUTOEXEC.BAT"), *param.after);
    EXPECT_EQ(installation.c.ReadFile("AUTOEXEC.BAK"), param.before);
    return;
  }
  // With the update wanted but no PATH changed, the closing report has neither the re-boot advice
  // nor the reminder to set the PATH.
  EXPECT_EQ(result.err, UpdateQuestions() + param.message + kInstalled);
  EXPECT_EQ(installation.c.ReadFile("AUTOEXEC.BAT"), param.before);
  EXPECT_EQ(installation.c.ReadFile("AUTOEXEC.BAK"), "older backup\r\n");
}

// Longer than the 255 characters a line buffer holds, so the reader delivers such a line in pieces
// that must be written back as one line.
const std::string kLong(300, 'x');

// The search for the command uses an upper-case copy, but the insert goes into the line itself, so
// path=c:\dos keeps its case and gains C:\TOOLS; at offset 5. An empty value ends up with a
// trailing semicolon. In the case of a long line's piece, REM, a blank and 251 letters fill
// exactly 255 characters, so PATH C:\X starts the second piece and must not count as a command.
// PATH needs a blank, tab or = after it, which rules out PATHS and a bare PATH.
INSTANTIATE_TEST_SUITE_P(
    Lines, AutoexecUpdate,
    ::testing::Values(
        AutoexecCase{"FirstInUpperCaseRestKeepsItsCase", "@echo off\r\npath=c:\\dos;c:\\bin\r\n",
                     "@echo off\r\npath=C:\\TOOLS;c:\\dos;c:\\bin\r\n"},
        AutoexecCase{"EveryPathCommand", "PATH C:\\DOS\r\nECHO PATH C:\\X\r\n\tPath = c:\\bin\r\n",
                     "PATH C:\\TOOLS;C:\\DOS\r\nECHO PATH C:\\X\r\n\tPath = C:\\TOOLS;c:\\bin\r\n"},
        AutoexecCase{"OneCommandAlreadyHasIt", "PATH C:\\DOS\r\nPATH c:\\tools;C:\\DOS\r\n",
                     "PATH C:\\TOOLS;C:\\DOS\r\nPATH c:\\tools;C:\\DOS\r\n"},
        AutoexecCase{"ALongerNameIsAnotherDirectory", "PATH C:\\TOOLS2;C:\\DOS\r\n",
                     "PATH C:\\TOOLS;C:\\TOOLS2;C:\\DOS\r\n"},
        AutoexecCase{"EmptyValue", "PATH=\r\n", "PATH=C:\\TOOLS;\r\n"},
        AutoexecCase{"BareLineFeedsBecomeCrLf", "PATH C:\\DOS\nECHO HI\n",
                     "PATH C:\\TOOLS;C:\\DOS\r\nECHO HI\r\n"},
        AutoexecCase{"LastLineWithoutLineEnd", "ECHO HI\r\nPATH C:\\DOS",
                     "ECHO HI\r\nPATH C:\\TOOLS;C:\\DOS"},
        AutoexecCase{"TextEndsAtControlZ", "PATH C:\\DOS\r\n\x1a", "PATH C:\\TOOLS;C:\\DOS\r\n"},
        AutoexecCase{"LongLinesStayWhole", "REM " + kLong + "\r\nPATH C:\\DOS\r\n",
                     "REM " + kLong + "\r\nPATH C:\\TOOLS;C:\\DOS\r\n"},
        AutoexecCase{"PieceOfALongLineIsNoCommand",
                     "REM " + std::string(251, 'r') + "PATH C:\\X\r\nPATH C:\\DOS\r\n",
                     "REM " + std::string(251, 'r') + "PATH C:\\X\r\nPATH C:\\TOOLS;C:\\DOS\r\n"},
        AutoexecCase{"AlreadyIncludedInAnyCase", "PATH c:\\dos;c:\\tools\r\n", std::nullopt},
        AutoexecCase{"TrailingBackslashIncluded", "PATH C:\\TOOLS\\;C:\\DOS\r\n", std::nullopt},
        AutoexecCase{"NoPathCommand", "@ECHO OFF\r\nPROMPT $P$G\r\n", std::nullopt, kNoPath},
        AutoexecCase{"PathAtLineEndIsNoCommand", "PATH\r\nPATHS C:\\DOS\r\n", std::nullopt,
                     kNoPath},
        AutoexecCase{"SetPathIsNoCommand", "SET PATH=C:\\DOS\r\n", std::nullopt, kNoPath},
        AutoexecCase{"PathOfPathIsNoCommand", "PATH %PATH%;C:\\DOS\r\n", std::nullopt, kNoPath}),
    [](const ::testing::TestParamInfo<AutoexecCase>& info) { return info.param.name; });

TEST(AutoexecUpdate, RootInstallAddsDriveAlone) {
  Installation installation("");
  installation.c.AddFile("AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
  RunResult result = installation.Run(kUpdateOnC);
  EXPECT_EQ(result.err, UpdateQuestions("C:") + UpdatedReport("C:"));
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(installation.c.ReadFile("AUTOEXEC.BAT"), "PATH C:;C:\\DOS\r\n");
  EXPECT_FALSE(installation.c.Exists("AUTOEXEC.CV"));
}

TEST(AutoexecUpdate, BootDriveAnswerNamesTheFile) {
  for (DriveKind kind : {DriveKind::kFat12, DriveKind::kFat16, DriveKind::kFat32}) {
    SCOPED_TRACE(testing_support::DriveKindName(kind));
    Installation installation;
    TestDrive& d = installation.AddDriveD(kind);
    d.AddFile("AUTOEXEC.BAT", "PATH D:\\DOS\r\n");
    // The answers are y for the update, d for the boot drive, which is raised to upper case and
    // completed to D:, and yes for the confirmation, where the first letter decides. The suite
    // stays on C:, so the PATH on D: receives C:\TOOLS.
    RunResult result = installation.Run("y\nd\nyes\n");
    EXPECT_EQ(result.err, UpdateQuestions("C:\\TOOLS", "D:\\AUTOEXEC.BAT") +
                              UpdatedReport("C:\\TOOLS", "D:\\AUTOEXEC.BAT", "D:\\AUTOEXEC.BAK"));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(d.ReadFile("AUTOEXEC.BAT"), "PATH C:\\TOOLS;D:\\DOS\r\n");
    EXPECT_EQ(d.ReadFile("AUTOEXEC.BAK"), "PATH D:\\DOS\r\n");
    // The exact list also shows that no AUTOEXEC.CV is left on the drive.
    EXPECT_EQ(d.List(), (std::vector<std::string>{"AUTOEXEC.BAK", "AUTOEXEC.BAT"}));
    EXPECT_EQ(d.Problems(), std::nullopt);
  }
}

// The update called in this process on the run it is handed: what it writes, what it says and
// what the run learns, on a host drive and on an image.
class AutoexecStep : public ::testing::TestWithParam<DriveKind> {};

TEST_P(AutoexecStep, UpdatesTheRunsFileAndTellsTheRun) {
  const std::string kUpdated = "C:\\AUTOEXEC.BAT updated.  Backup created in C:\\AUTOEXEC.BAK\n";
  struct Case {
    std::optional<std::string> before;  // none: there is no AUTOEXEC.BAT
    std::string after;
    int result;
    bool pathChanged;
    std::string message;
  };
  // The fourth line has 5 + 249 = 254 characters and still fits one piece, but the nine of
  // C:\TOOLS; would make it 263, over the limit of 255. The update then returns -1, deletes the
  // scratch file and leaves AUTOEXEC.BAT alone. In the last row the open fails before a scratch
  // file is created, so the drive stays empty.
  const Case cases[] = {
      {"PATH C:\\DOS\r\n", "PATH C:\\TOOLS;C:\\DOS\r\n", 0, true, kUpdated},
      {"PATH C:\\TOOLS\r\n", "PATH C:\\TOOLS\r\n", 0, false, kAlreadyIncluded},
      {"ECHO HI\r\n", "ECHO HI\r\n", 0, false, kNoPath},
      {"PATH " + std::string(249, 'D') + "\r\n", "PATH " + std::string(249, 'D') + "\r\n", -1,
       false, "Line 1 of C:\\AUTOEXEC.BAT would be longer than 255 characters\n"},
      {std::nullopt, "", -1, false, "Can't open C:\\AUTOEXEC.BAT: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TestDrive drive(GetParam(), 'C');
    if (c.before) drive.AddFile("AUTOEXEC.BAT", *c.before);
    StartPlatformOn(drive);
    InstallRun run = ToolsRun();
    // Must be paired with GetCapturedStderr before the next round, since gtest allows one capture
    // of stderr at a time.
    testing::internal::CaptureStderr();
    EXPECT_EQ(UpdateAutoexec(run), c.result);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    // The installer's closing report relies on this flag to advise a re-boot, so it may be set
    // only when a line really received the directory.
    EXPECT_EQ(run.pathChanged, c.pathChanged);
    // A DOS disk reset writes buffered data out, so it comes before the drive's files are listed
    // and read directly.
    EXPECT_EQ(dos::DiskReset(), 0);
    std::vector<std::string> names;
    if (c.before) names.push_back("AUTOEXEC.BAT");
    // The lists are compared in order and AUTOEXEC.BAK comes before AUTOEXEC.BAT, hence the insert
    // at the front. A backup is expected only after a change.
    if (c.pathChanged) names.insert(names.begin(), "AUTOEXEC.BAK");
    EXPECT_EQ(drive.List(), names);
    if (c.before) {
      EXPECT_EQ(drive.ReadFile("AUTOEXEC.BAT"), c.after);
    }
    if (c.pathChanged) {
      EXPECT_EQ(drive.ReadFile("AUTOEXEC.BAK"), *c.before);
    }
    EXPECT_EQ(drive.Problems(), std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(Drives, AutoexecStep,
                         ::testing::Values(DriveKind::kHost, DriveKind::kFat12),
                         [](const ::testing::TestParamInfo<DriveKind>& info) {
                           return testing_support::DriveKindName(info.param);
                         });

}  // namespace
}  // namespace install_test
