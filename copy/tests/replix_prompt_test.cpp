// REPLIX's questions on the console: overwrite, backups, the creation of the destination
// directory, and the guard against copying a file onto itself.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "copy/tests/replix_fixture.h"

namespace replix_test {
namespace {

// Gives the console text of one overwrite question: the line naming the existing file, then the
// prompt. An answer that is not understood repeats the prompt alone, so tests append a bare
// kOverwritePrompt for that.
std::string Exists(const std::string& path) {
  return "  " + path + " exists.\n" + kOverwritePrompt;
}

class ReplixOverwrite : public ::testing::Test {
 protected:
  ReplixOverwrite() : run(DriveKind::kHost) {
    // Each new text names its file and differs from "old", so reading a destination file tells
    // whether it was overwritten and from which source.
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
      run.source.AddFile(std::string("SRC\\") + name, std::string("new ") + name);
      run.dest.AddFile(name, "old");
    }
  }
  RunResult Copy(const std::string& console) {
    return run.Run({"C:\\SRC\\*.TXT", "D:\\"}, console);
  }

  ReplixRun run;
};

// The word "skip" counts as S, so the first letter decides, in either case. Three skips copy
// nothing, which gives exit code 4.
TEST_F(ReplixOverwrite, SkipEveryFile) {
  RunResult result = Copy("S\nskip\nS\n");
  EXPECT_EQ(result.err, Exists("D:\\A.TXT") + Exists("D:\\B.TXT") + Exists("D:\\C.TXT"));
  EXPECT_EQ(result.out, "  0 file(s) created,  0 file(s) verified.\n");
  EXPECT_EQ(result.code, 4);
  EXPECT_EQ(run.dest.ReadFile("A.TXT"), "old");
}

TEST_F(ReplixOverwrite, QuitEndsTheWalkWithoutFailure) {
  RunResult result = Copy("x\nO\nQ\n");
  EXPECT_EQ(result.err, Exists("D:\\A.TXT") + kOverwritePrompt + Exists("D:\\B.TXT"));
  EXPECT_EQ(result.out, "Overwrote D:\\A.TXT\n  1 file(s) overwritten,  1 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.ReadFile("A.TXT"), "new A.TXT");
  EXPECT_EQ(run.dest.ReadFile("B.TXT"), "old");
}

// The "a" covers A.TXT itself and the files after it. The console holds no second line, so another
// question would meet the end of input and quit before C.TXT was written.
TEST_F(ReplixOverwrite, LowerCaseAllSilencesLaterPrompts) {
  RunResult result = Copy("a\n");
  EXPECT_EQ(result.err, Exists("D:\\A.TXT"));
  EXPECT_EQ(result.out,
            "Overwrote D:\\A.TXT\nOverwrote D:\\B.TXT\nOverwrote D:\\C.TXT\n"
            "  3 file(s) overwritten,  3 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.ReadFile("C.TXT"), "new C.TXT");
}

TEST_F(ReplixOverwrite, WordAnswerSpansTwoPromptsAndEndOfInputQuits) {
  // "OVERW" answers the first prompt; "RITE" is read by the next one and asks again; then the
  // console has ended, which quits.
  RunResult result = Copy("OVERWRITE\n");
  // The last "\n" closes the line of the prompt that got no answer.
  EXPECT_EQ(result.err, Exists("D:\\A.TXT") + Exists("D:\\B.TXT") + kOverwritePrompt + "\n");
  EXPECT_EQ(result.out, "Overwrote D:\\A.TXT\n  1 file(s) overwritten,  1 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.ReadFile("B.TXT"), "old");
}

// An earlier backup gives way: FOO.OLD holds "older" before the run and "old" after it. A
// read-only destination is no obstacle here, since it is kept under another name and not deleted.
TEST(ReplixBackup, KeepsTheOldFileUnderTheBackupName) {
  ReplixRun run(DriveKind::kHost);
  run.source.AddFile("FOO.C", "new");
  run.source.AddFile("BAR.C", "new bar");
  run.dest.AddFile("FOO.C", "old");
  run.dest.AddFile("FOO.OLD", "older");
  run.dest.AddFile("BAR.C", "old bar", 0x21);  // read-only
  RunResult result = run.Run({"*.C", "D:\\", "/BACKUP:*.OLD"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Backed up D:\\BAR.C\nBacked up D:\\FOO.C\n"
            "  2 file(s) overwritten,  2 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.ReadFile("FOO.OLD"), "old");
  EXPECT_EQ(run.dest.ReadFile("FOO.C"), "new");
  EXPECT_EQ(run.dest.ReadFile("BAR.OLD"), "old bar");
  // The old file takes its read-only bit along to the backup name; the mask leaves its other
  // attributes out of the check.
  EXPECT_EQ(run.dest.Attributes("BAR.OLD") & 0x01, 0x01);
  EXPECT_EQ(run.dest.ReadFile("BAR.C"), "new bar");
}

// A backup spec that maps the destination's name onto itself would delete the old file as its
// "old backup": that file fails before anything is touched, and the run ends there.
TEST(ReplixBackup, ABackupNameThatIsTheDestinationItselfFailsTheFile) {
  // The messages show the spec as the program completed it: "F*" becomes "F*.*", which maps FOO.C
  // to FOO.C, and "=" is shown as ":". A name without an extension appears with its dot, as
  // "FOO.".
  struct Case {
    std::string source, option, message;
  } cases[] = {
      {"FOO.C", "/BACKUP:*.C", "D:\\FOO.C cannot be backed up to itself (/BACKUP:*.C)\n"},
      {"FOO.C", "/BACKUP:*.*", "D:\\FOO.C cannot be backed up to itself (/BACKUP:*.*)\n"},
      {"FOO.C", "/BACKUP:F*", "D:\\FOO.C cannot be backed up to itself (/BACKUP:F*.*)\n"},
      {"FOO", "/BACKUP=*.", "D:\\FOO. cannot be backed up to itself (/BACKUP:*.)\n"},
  };
  for (DriveKind kind : {DriveKind::kHost, DriveKind::kFat12}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing_support::DriveKindName(kind) + " " + c.option);
      ReplixRun run(DriveKind::kHost, kind);
      // BAR.C has no counterpart in the destination, so it needs no backup, and it is copied
      // before the failing file. That one success makes the exit code 3 and not 4.
      run.source.AddFile("BAR.C", "bar");
      run.source.AddFile(c.source, "new");
      run.dest.AddFile(c.source, "old");
      RunResult result = run.Run({"C:\\*.*", "D:\\", c.option});
      EXPECT_EQ(result.err, c.message);
      EXPECT_EQ(result.out, "Created   D:\\BAR.C\n  1 file(s) created,  1 file(s) verified.\n");
      EXPECT_EQ(result.code, 3);
      EXPECT_EQ(run.dest.ReadFile(c.source), "old");
      // The exact list also shows that no backup or partial file was left behind.
      EXPECT_EQ(run.dest.List(), (std::vector<std::string>{"BAR.C", c.source}));
      EXPECT_EQ(run.dest.Problems(), std::nullopt);
    }
  }
}

// /OVERWRITE settles the question but does not override the read-only attribute. The failed delete
// ends the run, so B.TXT is not copied although nothing stands in its way.
TEST(ReplixBackup, ReadOnlyDestinationWithoutBackupIsNotDeleted) {
  ReplixRun run(DriveKind::kHost);
  run.source.AddFile("A.TXT", "new");
  run.source.AddFile("B.TXT", "new");
  run.dest.AddFile("A.TXT", "old", 0x21);
  RunResult result = run.Run({"*.TXT", "D:\\", "/OVERWRITE"});
  EXPECT_EQ(result.err, "Can't delete D:\\A.TXT: Permission denied\n");
  EXPECT_EQ(result.out, "  0 file(s) created,  0 file(s) verified.\n");
  EXPECT_EQ(result.code, 4);
  EXPECT_EQ(run.dest.ReadFile("A.TXT"), "old");
  EXPECT_FALSE(run.dest.Exists("B.TXT"));
}

// `code` also picks the checks: 0 expects the copied file, another value expects no standard
// output and no new directory.
struct CreateCase {
  std::vector<std::string> options;
  std::string console;
  std::string err;
  int code;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// CreateCase.
void PrintTo(const CreateCase& c, std::ostream* os) {
  *os << JoinedArguments(c.options) << " answering " << testing::PrintToString(c.console);
}

class ReplixCreate : public ::testing::TestWithParam<CreateCase> {};

// One question covers both missing levels, NEW and SUB.
const std::string kCreatePrompt =
    "The path D:\\NEW\\SUB\\ does not exist.\nShall I create it for you ? (N,Y) ";

TEST_P(ReplixCreate, AsksBeforeMakingTheDestination) {
  ReplixRun run(DriveKind::kHost);
  run.source.AddFile("A.TXT", "alpha");
  std::vector<std::string> args{"A.TXT", "D:\\NEW\\SUB\\"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  RunResult result = run.Run(args, GetParam().console);
  EXPECT_EQ(result.err, GetParam().err);
  EXPECT_EQ(result.code, GetParam().code);
  if (GetParam().code == 0) {
    EXPECT_EQ(result.out,
              "Created   D:\\NEW\\SUB\\A.TXT\n  1 file(s) created,  1 file(s) verified.\n");
    EXPECT_EQ(run.dest.ReadFile("NEW\\SUB\\A.TXT"), "alpha");
  } else {
    EXPECT_EQ(result.out, "");
    // Looking for the upper level shows that a refusal creates neither directory.
    EXPECT_FALSE(run.dest.Exists("NEW"));
  }
}

// "ok" is neither Y nor N, so the whole question, path line included, is asked again before "y" is
// taken. The end of input counts as a no, and with /CREATE nothing is asked.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReplixCreate,
    ::testing::Values(CreateCase{{}, "Y\n", kCreatePrompt, 0},
                      CreateCase{{}, "ok\ny\n", kCreatePrompt + kCreatePrompt, 0},
                      CreateCase{{"/CREATE"}, "", "", 0}, CreateCase{{}, "N\n", kCreatePrompt, 4},
                      CreateCase{{}, "", kCreatePrompt + "\n", 4}));

// The refusal comes before any overwrite question and ends the run: B.TXT matches too, but only
// A.TXT is reported.
TEST(ReplixSameFile, RefusesToCopyAFileOntoItself) {
  ReplixRun run(DriveKind::kHost);
  run.source.AddFile("SRC\\A.TXT", "alpha");
  run.source.AddFile("SRC\\B.TXT", "beta");
  RunResult result = run.Run({"C:\\SRC\\*.TXT", "C:\\SRC\\"});
  EXPECT_EQ(result.err, "C:\\SRC\\A.TXT cannot be copied to itself\n");
  EXPECT_EQ(result.out, "  0 file(s) created,  0 file(s) verified.\n");
  EXPECT_EQ(result.code, 4);
  EXPECT_EQ(run.source.ReadFile("SRC\\A.TXT"), "alpha");
}

TEST(ReplixSameFile, RefusesTwoNamesOfOneHostFile) {
  ReplixRun run(DriveKind::kHost);
  run.source.AddFile("SRC\\A.TXT", "alpha");
  // The links need the real host path, so both spellings of the name are tried.
  std::filesystem::path source = run.source.HostPath() + "/src/a.txt";
  if (!std::filesystem::exists(source)) source = run.source.HostPath() + "/SRC/A.TXT";
  // A hard link cannot cross file systems, so both drives' host directories must lie on the same
  // one.
  std::filesystem::create_hard_link(source, run.dest.HostPath() + "/link.txt");
  std::filesystem::create_symlink("a.txt", source.parent_path() / "sym.txt");
  // The two paths differ in each case, so comparing names would not be enough: a hard link as
  // destination, the same link as source, and a symbolic link beside its target.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"C:\\SRC\\A.TXT", "D:\\LINK.TXT", "/OVERWRITE"},
       "C:\\SRC\\A.TXT cannot be copied to itself\n"},
      {{"D:\\LINK.TXT", "C:\\SRC\\A.TXT", "/BACKUP"}, "D:\\LINK.TXT cannot be copied to itself\n"},
      {{"C:\\SRC\\SYM.TXT", "C:\\SRC\\A.TXT", "/OVE"},
       "C:\\SRC\\SYM.TXT cannot be copied to itself\n"},
  };
  for (const Case& c : cases) {
    RunResult result = run.Run(c.args);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.code, 4);
    EXPECT_EQ(run.source.ReadFile("SRC\\A.TXT"), "alpha");
    // Without A.BAK it is clear that the refusal came before /BACKUP renamed the file. The cases
    // share one run, so each must leave the files intact for the next.
    EXPECT_FALSE(run.source.Exists("SRC\\A.BAK"));
  }
}

}  // namespace
}  // namespace replix_test
