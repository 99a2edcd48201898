// REPLIX after a failed copy: read-back verification, a destination that cannot be written,
// the recovery prompt with its temporary shell, and the memory for the copy buffer. Failures
// come from the platform's test-only fault points ("corrupt-write:N" spoils one byte of the
// Nth write, "full-write:N" makes the Nth write find the disk full).

#include <gtest/gtest.h>

#include <algorithm>

#include "copy/tests/replix_fixture.h"

namespace replix_test {
namespace {

#ifdef TESSARY_FAULT_HOOKS
constexpr bool kFaultHooks = true;
#else
constexpr bool kFaultHooks = false;
#endif

class ReplixRecovery : public ::testing::TestWithParam<DriveKind> {
 protected:
  ReplixRecovery() : run(GetParam(), GetParam()) {
    run.source.AddFile("A.TXT", Pattern(5000, 1));
    run.source.AddFile("B.TXT", Pattern(6000, 2));
  }
  void SetUp() override {
    if (!kFaultHooks) GTEST_SKIP() << "built without the test-only fault hooks";
  }
  // Every failure path leaves a consistent volume behind.
  void TearDown() override { EXPECT_EQ(run.dest.Problems(), std::nullopt); }
  RunResult Copy(const std::string& fault, const std::string& console,
                 std::vector<std::string> args = {"*.TXT", "D:\\"},
                 std::map<std::string, std::string> env = {}) {
    env["TESSARY_FAULT"] = fault;
    return run.Run(args, console, env);
  }

  ReplixRun run;
};

const std::string kDiskFullA =
    "Error writing D:\\A.TXT: Disk full\nFile deleted.\n" + kRecovery + kRecoveryPrompt;

TEST_P(ReplixRecovery, RetryAfterAFullDiskCopiesTheFile) {
  RunResult result = Copy("full-write:1", "R\n");
  EXPECT_EQ(result.err, kDiskFullA);
  EXPECT_EQ(result.out,
            "Created   D:\\A.TXT\nCreated   D:\\A.TXT\nCreated   D:\\B.TXT\n"
            "  2 file(s) created,  2 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.ReadFile("A.TXT"), Pattern(5000, 1));
}

TEST_P(ReplixRecovery, SkipGoesOnAndQuitEndsTheRun) {
  RunResult result = Copy("full-write:1", "S\n");
  EXPECT_EQ(result.err, kDiskFullA);
  EXPECT_EQ(
      result.out,
      "Created   D:\\A.TXT\nCreated   D:\\B.TXT\n  1 file(s) created,  1 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_FALSE(run.dest.Exists("A.TXT"));

  result = Copy("full-write:2", "Q\n", {"*.TXT", "D:\\NEW\\", "/CREATE", "/NOVERIFY"});
  EXPECT_EQ(result.err, "Error writing D:\\NEW\\B.TXT: Disk full\nFile deleted.\n" + kRecovery +
                            kRecoveryPrompt);
  EXPECT_EQ(result.out,
            "Created   D:\\NEW\\A.TXT\nCreated   D:\\NEW\\B.TXT\n  1 file(s) created.\n");
  EXPECT_EQ(result.code, 3);

  result = Copy("full-write:1", "", {"A.TXT", "D:\\Q\\", "/CREATE"});  // end of input quits
  EXPECT_EQ(result.err, "Error writing D:\\Q\\A.TXT: Disk full\nFile deleted.\n" + kRecovery +
                            kRecoveryPrompt + "\n");
  EXPECT_EQ(result.code, 4);
}

TEST_P(ReplixRecovery, TemporaryShellThroughComspec) {
  const std::string ready = "\n\tType EXIT to return to REPLIX\n";
  const std::string again =
      "Ready to retry copying C:\\A.TXT\n                    to D:\\A.TXT\n" + kRecoveryPrompt;
  RunResult result = Copy("full-write:1", "D\nS\n", {"A.TXT", "D:\\"});
  EXPECT_EQ(result.err, kDiskFullA + ready + "Can't shell to DOS: No COMSPEC.\n" + again);
  EXPECT_EQ(result.code, 4);

  std::string shell =
      run.source.Scratch().WriteFile("shell.sh", "#!/bin/sh\necho \"shell $0 $#\" >&2\n").string();
  chmod(shell.c_str(), 0755);
  result = Copy("full-write:1", "d\nr\n", {"A.TXT", "D:\\"}, {{"COMSPEC", shell}});
  EXPECT_EQ(result.err, kDiskFullA + ready + "shell " + shell + " 0\n" + again);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.ReadFile("A.TXT"), Pattern(5000, 1));

  std::string failing = run.source.Scratch().WriteFile("fail.sh", "#!/bin/sh\nexit 3\n").string();
  chmod(failing.c_str(), 0755);
  result = Copy("full-write:1", "D\nS\n", {"A.TXT", "D:\\", "/OVERWRITE"}, {{"COMSPEC", failing}});
  EXPECT_EQ(result.err, kDiskFullA + ready + "Error shelling to DOS: exit status 3\n" + again);
  EXPECT_EQ(result.code, 4);

  result = Copy("full-write:1", "D\nS\n", {"A.TXT", "D:\\", "/OVERWRITE"},
                {{"COMSPEC", run.source.Scratch().path().string() + "/missing"}});
  EXPECT_EQ(result.err,
            kDiskFullA + ready + "Error shelling to DOS: No such file or directory\n" + again);
}

TEST_P(ReplixRecovery, VerificationFindsTheSpoiledByte) {
  RunResult result = Copy("corrupt-write:1", "S\n", {"A.TXT", "D:\\"});
  EXPECT_EQ(result.err, "Verify mismatch in D:\\A.TXT at byte 0\n" + kRecovery + kRecoveryPrompt);
  EXPECT_EQ(result.out, "Created   D:\\A.TXT\n  0 file(s) created,  0 file(s) verified.\n");
  EXPECT_EQ(result.code, 4);
  EXPECT_FALSE(run.dest.Exists("A.TXT"));  // the emptied copy is not left behind

  // Two copy passes of sixteen chunks and two verification passes of fifteen; the first chunk
  // of the second copy pass is spoiled.
  run.source.AddFile("BIG.DAT", Pattern(1200000, 3));
  result = Copy("corrupt-write:17", "R\nO\n", {"BIG.DAT", "D:\\"});
  EXPECT_EQ(result.err, "Verify mismatch in D:\\BIG.DAT at byte 1,048,320\n" + kRecovery +
                            kRecoveryPrompt + "  D:\\BIG.DAT exists.\n" + kOverwritePrompt);
  EXPECT_EQ(result.out,
            "Created   D:\\BIG.DAT\nOverwrote D:\\BIG.DAT\n"
            "  1 file(s) created,  1 file(s) overwritten,  1 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.ReadFile("BIG.DAT"), Pattern(1200000, 3));

  // Without verification the spoiled byte goes unnoticed.
  result = Copy("corrupt-write:1", "", {"A.TXT", "D:\\C.TXT", "/NOVERIFY"});
  EXPECT_EQ(result.code, 0);
  EXPECT_NE(run.dest.ReadFile("C.TXT"), Pattern(5000, 1));
}

TEST_P(ReplixRecovery, SourceReadErrorEndsTheRun) {
  RunResult result = Copy("read:2", "", {"*.TXT", "D:\\", "/NOVERIFY"});
  EXPECT_EQ(result.err, "Read error on C:\\B.TXT: Read fault\n");
  EXPECT_EQ(result.out, "Created   D:\\A.TXT\nCreated   D:\\B.TXT\n  1 file(s) created.\n");
  EXPECT_EQ(result.code, 3);
  EXPECT_EQ(run.dest.ReadFile("A.TXT"), Pattern(5000, 1));
  EXPECT_FALSE(run.dest.Exists("B.TXT"));
}

TEST_P(ReplixRecovery, RetryKeepsTheFirstAttemptsBackup) {
  run.dest.AddFile("A.TXT", "the only old copy");
  RunResult result = Copy("corrupt-write:1", "R\n", {"A.TXT", "D:\\", "/BACKUP"});
  EXPECT_EQ(result.err, "Verify mismatch in D:\\A.TXT at byte 0\n" + kRecovery + kRecoveryPrompt);
  EXPECT_EQ(result.out,
            "Backed up D:\\A.TXT\nBacked up D:\\A.TXT\n"
            "  2 file(s) overwritten,  1 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.ReadFile("A.BAK"), "the only old copy");
  EXPECT_EQ(run.dest.ReadFile("A.TXT"), Pattern(5000, 1));
}

TEST_P(ReplixRecovery, NoRetryWithIfModifiers) {
  RunResult result = Copy("full-write:1", "R\n", {"A.TXT", "D:\\", "/IFNEWER"});
  EXPECT_EQ(result.err, "Error writing D:\\A.TXT: Disk full\nFile deleted.\n");
  EXPECT_EQ(result.out, "Created   D:\\A.TXT\n  0 file(s) created,  0 file(s) verified.\n");
  EXPECT_EQ(result.code, 4);

  // A mismatch ends the run too; no empty, newly dated file is left to stop the next run.
  run.dest.AddFile("A.TXT", "old", 0x20, testing_support::DosStamp(1980, 1, 1));
  result = Copy("corrupt-write:1", "R\n", {"A.TXT", "D:\\", "/IFNEWER"});
  EXPECT_EQ(result.err, "Verify mismatch in D:\\A.TXT at byte 0\n");
  EXPECT_EQ(result.code, 4);
  EXPECT_FALSE(run.dest.Exists("A.TXT"));
  result = Copy("", "", {"A.TXT", "D:\\", "/IFNEWER", "/NOLIST"});
  EXPECT_EQ(result.out, "  1 file(s) created,  1 file(s) verified.\n");
  EXPECT_EQ(run.dest.ReadFile("A.TXT"), Pattern(5000, 1));
}

TEST_P(ReplixRecovery, JoinRetriesAfterAMismatchAndStopsAfterAFailedWrite) {
  RunResult result = Copy("corrupt-write:2", "R\n", {"*.TXT", "D:\\AB.TXT"});
  EXPECT_EQ(result.err, "Verify mismatch in D:\\AB.TXT at byte 0\n" + kRecovery + kRecoveryPrompt);
  EXPECT_EQ(result.out,
            "Created   D:\\AB.TXT\n  2 file(s) read,  1 file(s) created,  2 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.ReadFile("AB.TXT"), Pattern(5000, 1) + Pattern(6000, 2));

  // The failed write deleted the joined file: nothing is left to re-try into, and nothing of
  // it counts as written or verified.
  result = Copy("full-write:2", "R\n", {"*.TXT", "D:\\AB.TXT", "/OVERWRITE"});
  EXPECT_EQ(result.err, "Error writing D:\\AB.TXT: Disk full\nFile deleted.\n");
  EXPECT_EQ(result.out,
            "Overwrote D:\\AB.TXT\n  1 file(s) read,  0 file(s) created,  0 file(s) verified.\n");
  EXPECT_EQ(result.code, 4);
  EXPECT_FALSE(run.dest.Exists("AB.TXT"));
}

INSTANTIATE_TEST_SUITE_P(Drives, ReplixRecovery,
                         ::testing::ValuesIn(testing_support::AllDriveKinds()),
                         [](const auto& info) {
                           return testing_support::DriveKindName(info.param);
                         });

TEST(ReplixMemory, RefusesABufferBelowFourKilobytesBeforeTouchingTheDestination) {
  ReplixRun run(DriveKind::kHost);
  run.source.AddFile("A.TXT", "new");
  run.dest.AddFile("A.TXT", "old");
  RunResult result = run.Run({"A.TXT", "D:\\", "/OVERWRITE"}, "", {{"TESSARY_MEMORY", "4000"}});
  EXPECT_EQ(result.out.rfind("Buffer size: ", 0), 0u) << result.out;
  EXPECT_EQ(result.err, "REPLIX Error: Need at least 4kb free memory\n");
  EXPECT_EQ(result.code, 4);
  EXPECT_EQ(run.dest.ReadFile("A.TXT"), "old");
}

TEST(ReplixMemory, SmallBufferCopiesInManyPasses) {
  ReplixRun run(DriveKind::kHost);
  run.source.AddFile("A.DAT", Pattern(150000));
  RunResult result = run.Run({"A.DAT", "D:\\"}, "", {{"TESSARY_MEMORY", "24000"}});
  EXPECT_EQ(result.out, "Created   D:\\A.DAT\n  1 file(s) created,  1 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.ReadFile("A.DAT"), Pattern(150000));
}

// Between two host drives the bytes move inside the kernel; a file too large to be written
// there (the process's file size limit, which the kernel reports as a full disk) gives the
// same messages and deletion as a full disk on the buffered path, and the next file copies.
TEST(ReplixHostTransfer, AFullDiskInTheKernelCopyIsReportedAndTheFileDeleted) {
  ReplixRun run(DriveKind::kHost);
  run.source.AddFile("A.TXT", Pattern(200000, 1));
  run.source.AddFile("B.TXT", Pattern(1000, 2));
  std::map<std::string, std::string> env{
      {"TESSARY_DRIVES", run.source.DrivesEntry() + ";" + run.dest.DrivesEntry()},
      {"TESSARY_CURRENT", "C:\\"}};
  // Ignored, the signal leaves the write to fail; 64 blocks are 32 or 64 KiB.
  RunResult result = testing_support::RunProgramWithConsole(
      "/bin/sh",
      {"-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\"",
       testing_support::ProgramPath("replix"), "*.TXT", "D:\\"},
      env, "S\n");
  EXPECT_EQ(result.err,
            "Error writing D:\\A.TXT: Disk full\nFile deleted.\n" + kRecovery + kRecoveryPrompt);
  EXPECT_EQ(
      result.out,
      "Created   D:\\A.TXT\nCreated   D:\\B.TXT\n  1 file(s) created,  1 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_FALSE(run.dest.Exists("A.TXT"));
  EXPECT_EQ(run.dest.ReadFile("B.TXT"), Pattern(1000, 2));
}

// Every write to the image fails from the Nth on, in turn, as when the host disk fills there:
// each file that a failed write-back took along is named, the summary counts exactly the copies
// that are whole on the image, and a run that left none ends with 4.
TEST(ReplixLostWrites, TheSummaryCountsWhatIsOnTheImage) {
  if (!kFaultHooks) GTEST_SKIP() << "built without the test-only fault hooks";
  const int kFiles = 8;
  int write = 1;
  for (; write < 80; ++write) {
    ReplixRun run(DriveKind::kHost, DriveKind::kFat16);
    for (int i = 1; i <= kFiles; ++i)
      run.source.AddFile("F" + std::to_string(i) + ".BIN", Pattern(700 * i, i));
    run.dest.AddFile("F3.BIN", "old");  // overwritten: deleted (a write-back), then made anew
    RunResult result = run.Run({"*.BIN", "D:\\", "/OVERWRITE", "/NOLIST"}, "",
                               {{"TESSARY_FAULT", "image-write:" + std::to_string(write)}});
    if (result.code == 0) break;
    std::string shown = "image-write:" + std::to_string(write) + "\n" + result.err;
    // The run ends at the file it fails on; those after it are never tried.
    int tried = kFiles;
    for (int i = 1; i <= kFiles; ++i) {
      std::string path = "D:\\F" + std::to_string(i) + ".BIN";
      if (result.err.find(path + ": ") != std::string::npos) tried = std::min(tried, i);
    }
    int created = 0, overwritten = 0;
    for (int i = 1; i <= tried; ++i) {
      std::string name = "F" + std::to_string(i) + ".BIN";
      std::string path = "D:\\" + name;
      bool whole = run.dest.Exists(name) && run.dest.ReadFile(name) == Pattern(700 * i, i);
      bool named = result.err.find(path + " was not written: Write fault\n") != std::string::npos;
      EXPECT_FALSE(whole && named) << name << " " << shown;
      // A copy that is not there was named, or was the one the run failed on.
      EXPECT_TRUE(whole || named || i == tried) << name << " " << shown;
      if (whole) (i == 3 ? overwritten : created) += 1;
    }
    std::string summary = "";
    if (created != 0 || overwritten == 0)
      summary += "  " + std::to_string(created) + " file(s) created";
    if (created != 0 && overwritten != 0) summary += ",";
    if (overwritten != 0) summary += "  1 file(s) overwritten";
    summary += ",  " + std::to_string(created + overwritten) + " file(s) verified.\n";
    EXPECT_EQ(result.out, summary) << shown;
    EXPECT_EQ(result.code, created + overwritten == 0 ? 4 : 3) << shown;
    std::string problems = run.dest.Problems().value_or("");
    EXPECT_EQ(problems.find("share"), std::string::npos) << shown << problems;
  }
  // The copies' data goes in gathered writes.
  EXPECT_GT(write, 8) << "fewer writes than the copies need";
  EXPECT_LT(write, 80) << "the run never completed";
}

// The same with directories that /DIRECTORIES makes: a directory whose entry went down with the
// batch is named and not counted either.
TEST(ReplixLostWrites, DirectoriesCountOnlyWhereTheyAre) {
  if (!kFaultHooks) GTEST_SKIP() << "built without the test-only fault hooks";
  int write = 1;
  for (; write < 60; ++write) {
    ReplixRun run(DriveKind::kHost, DriveKind::kFat16);
    run.source.AddFile("A.TXT", "a");
    run.source.AddDirectory("EMPTY");
    run.source.AddFile("SUB\\B.TXT", "b");
    RunResult result = run.Run({"C:\\", "D:\\", "/S", "/DIRECTORIES", "/NOLIST"}, "",
                               {{"TESSARY_FAULT", "image-write:" + std::to_string(write)}});
    if (result.code == 0) break;
    std::string shown = "image-write:" + std::to_string(write) + "\n" + result.err;
    int files = (run.dest.Exists("A.TXT") && run.dest.ReadFile("A.TXT") == "a") +
                (run.dest.Exists("SUB\\B.TXT") && run.dest.ReadFile("SUB\\B.TXT") == "b");
    int directories = run.dest.Exists("EMPTY") + run.dest.Exists("SUB");
    std::string summary = "  " + std::to_string(files) + " file(s) created";
    if (directories != 0) summary += ",  " + std::to_string(directories) + " dir(s) created";
    summary += ",  " + std::to_string(files) + " file(s) verified.\n";
    EXPECT_EQ(result.out, summary) << shown;
    EXPECT_EQ(result.code, files + directories == 0 ? 4 : 3) << shown;
    bool emptyNamed = result.err.find("D:\\EMPTY") != std::string::npos;
    EXPECT_TRUE(run.dest.Exists("EMPTY") || emptyNamed) << shown;
  }
  EXPECT_GT(write, 5);
  EXPECT_LT(write, 60);
}

}  // namespace
}  // namespace replix_test
