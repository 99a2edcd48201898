// REPLIX's command line: refusals, conflicts, usage and the exit codes of the start of a run.

#include <gtest/gtest.h>

#include "copy/tests/replix_fixture.h"

namespace replix_test {
namespace {

// One command line with the whole standard error text and the exit code it must give. The text is
// compared in full, so a message that is followed by the usage needs kUsage appended.
struct RefusalCase {
  std::vector<std::string> args;
  std::string err;
  int code;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside RefusalCase; a
// failing case is then shown as its command line.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << JoinedArguments(c.args);
}

class ReplixCommandLine : public ::testing::TestWithParam<RefusalCase> {};

// Both source files exist, so a case fails for its arguments and not for want of something to
// copy. The requests for usage fit here too: their text also goes to standard error, with code 0.
TEST_P(ReplixCommandLine, RefusesWithMessageAndExitCode) {
  ReplixRun run(DriveKind::kHost);
  run.source.AddFile("SRC\\A.TXT", "alpha");
  run.source.AddFile("SRC\\B.TXT", "beta");
  RunResult result = run.Run(GetParam().args);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, GetParam().err);
  EXPECT_EQ(result.code, GetParam().code);
  EXPECT_FALSE(run.dest.Exists("A.TXT"));
}

// Code 4 marks a refused command line, 1 a missing source directory, 2 a filespec without a match
// and 0 usage that was asked for. An unrecognized modifier is echoed in capitals, so /backup:
// comes back as /BACKUP:. Characters alone do not make a backup spec too long: the 11 of
// A,B,C,D,E,F do, while the 15 of TOOLONGNAME.BAK draw the message about the name instead. The
// appending cases name one plain destination file for a source that takes in both A.TXT and B.TXT.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ReplixCommandLine,
    ::testing::Values(
        RefusalCase{{}, "You must give a source filespec\n", 4},
        RefusalCase{{"/NOLIST"}, "You must give a source filespec\n", 4},
        RefusalCase{
            {"/IFNEWER", "/IFOLDER", "C:\\SRC\\*.*", "D:\\"}, "Conflicting /IF modifiers\n", 4},
        RefusalCase{{"/IFM", "/IFE", "C:\\SRC\\*.*", "D:\\"}, "Conflicting /IF modifiers\n", 4},
        RefusalCase{
            {"/ifmissing", "/ifold", "C:\\SRC\\*.*", "D:\\"}, "Conflicting /IF modifiers\n", 4},
        RefusalCase{{"/OVE", "/IFMISSING", "C:\\SRC\\*.*", "D:\\"},
                    "Conflicting /IF and/or /OVERWRITE modifiers.\n",
                    4},
        RefusalCase{
            {"C:\\SRC\\A.TXT", "D:\\", "D:\\X"}, "Unrecognized modifier: D:\\X\n" + kUsage, 4},
        RefusalCase{
            {"C:\\SRC\\*.*", "D:\\", "/BACKUPX"}, "Unrecognized modifier: /BACKUPX\n" + kUsage, 4},
        RefusalCase{
            {"C:\\SRC\\*.*", "D:\\", "/backup:"}, "Unrecognized modifier: /BACKUP:\n" + kUsage, 4},
        RefusalCase{{"C:\\SRC\\*.*", "D:\\", "/BY"}, "Unrecognized modifier: /BY\n" + kUsage, 4},
        RefusalCase{{"C:\\SRC\\*.*", "D:\\", "/BACKUP:ABCDEFGH.OLD,IJKLMNOP.OLD"},
                    "Backup spec too long: ABCDEFGH.OLD,IJKLMNOP.OLD\n" + kUsage,
                    4},
        RefusalCase{{"C:\\SRC\\*.*", "D:\\", "/BACKUP=A,B,C,D,E,F"},
                    "Backup spec too long: A,B,C,D,E,F\n" + kUsage,
                    4},
        RefusalCase{{"C:\\SRC\\*.*", "D:\\", "/BACKUP:TOOLONGNAME.BAK"},
                    "\"TOOLONGNAME.BAK\" is not a valid filename.\n" + kUsage,
                    4},
        RefusalCase{{"C:\\SRC\\*.*", "D:\\A*\\X"},
                    "Wildcards not allowed in destination directory\n" + kUsage,
                    4},
        RefusalCase{{"C:\\SRC\\*.*", "D:\\...X"},
                    "\"...\" not allowed in destination filespec.\n" + kUsage,
                    4},
        RefusalCase{{"C:\\NOWHERE\\*.TXT", "D:\\"}, "REPLIX: Path not found: C:\\NOWHERE\\\n", 1},
        RefusalCase{{"C:\\SRC\\*.ZZZ", "D:\\"}, "REPLIX: No files match C:\\SRC\\*.ZZZ\n", 2},
        RefusalCase{{"C:\\SRC\\*.TXT", "D:\\ALL.TXT", "/IFEXISTS"},
                    "/IF modifiers not allowed when appending files\n",
                    4},
        RefusalCase{{"C:\\SRC\\A.TXT,B.TXT", "D:\\AB.TXT", "/ATT"},
                    "/ATTRIBUTES not allowed when appending files\n",
                    4},
        RefusalCase{{"C:\\SRC\\...*.*", "D:\\", "/DIR", "/FL"},
                    "Conflicting /DIRECTORIES and /FLATTEN modifiers.\n",
                    4},
        RefusalCase{{"C:\\SRC\\...*.TXT", "D:\\ALL.TXT", "/D"},
                    "/DIRECTORIES not allowed when appending files\n",
                    4},
        RefusalCase{{"/?"}, kUsage, 0}, RefusalCase{{"C:\\SRC\\*.*", "/HE"}, kUsage, 0}));

TEST(ReplixCommandLine, BackupAbbreviationsAndSpecsAreTaken) {
  for (const char* option : {"/BA", "/BACK", "/BACKUP", "/BACKUP:*.OLD", "/BACKUP=.OLD"}) {
    // Fresh drives for each spelling, so that no backup or new A.TXT from the round before can
    // satisfy the checks.
    ReplixRun run(DriveKind::kHost);
    run.source.AddFile("SRC\\A.TXT", "new");
    run.dest.AddFile("A.TXT", "old");
    RunResult result = run.Run({"C:\\SRC\\A.TXT", "D:\\", option});
    // The spellings without a spec must give the default A.BAK; both *.OLD and .OLD must turn
    // A.TXT into A.OLD.
    std::string backup = std::string(option).find("OLD") == std::string::npos ? "A.BAK" : "A.OLD";
    EXPECT_EQ(result.out, "Backed up D:\\A.TXT\n  1 file(s) overwritten,  1 file(s) verified.\n")
        << option;
    EXPECT_EQ(result.code, 0) << option;
    // The old bytes under the backup name and the new ones under A.TXT show that the standing file
    // was kept before it was replaced.
    EXPECT_EQ(run.dest.ReadFile(backup), "old") << option;
    EXPECT_EQ(run.dest.ReadFile("A.TXT"), "new") << option;
  }
}

TEST(ReplixCommandLine, OptionsAbbreviateToTheirMinimum) {
  ReplixRun run(DriveKind::kHost);
  run.source.AddFile("SRC\\A.TXT", "alpha");
  // /N is /NOLIST, /NOV is /NOVERIFY, /FL is /FLATTEN, /CR is /CREATE; glued pieces split.
  RunResult result = run.Run({"C:\\SRC\\...*.TXT", "D:\\NEW\\", "/N/NOV", "/fl", "/CR"});
  EXPECT_EQ(result.err, "");
  // This one line proves two options: /NOLIST drops the "Created" line and /NOVERIFY the count of
  // verified files, so /N/NOV must have been split and both parts taken.
  EXPECT_EQ(result.out, "  1 file(s) created.\n");
  EXPECT_EQ(result.code, 0);
  // D:\NEW does not exist beforehand, so the file can only arrive there if the directory is made
  // during the run.
  EXPECT_EQ(run.dest.ReadFile("NEW\\A.TXT"), "alpha");
}

}  // namespace
}  // namespace replix_test
