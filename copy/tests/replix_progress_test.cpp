// What a person watching a long copy sees: on a terminal, after a second, one status line with
// the file, the bytes, the rate and the time left, gone when the copy ends; in a pipe the
// output is exactly what it is without the line. The copy is made slow with the test-only
// fault point slow-write (10 ms a write).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copy/copy_progress.h"
#include "help/tests/tmux_session.h"
#include "testing/program_run.h"

namespace {

using testing_support::ProgramPath;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;

class ReplixProgressTest : public testing::Test {
 protected:
  void SetUp() override {
    dir.WriteFile("c/BIG.DAT", std::string(8 << 20, 'b'));
    for (const char* image : {"e.img", "f.img"}) {
      RunResult made = RunProgram(ProgramPath("mkfatimg"), {(dir.path() / image).string(), "16M"});
      ASSERT_EQ(made.code, 0) << made.err;
    }
    drives = DrivesWith("e.img");
  }

  // C: the source directory, E: the image `image`.
  std::string DrivesWith(const char* image) const {
    return "C=" + (dir.path() / "c").string() + ";E=" + (dir.path() / image).string();
  }

  TempDir dir;
  std::string drives;
};

TEST_F(ReplixProgressTest, ATerminalSeesTheLineWhileTheCopyRunsAndNoTraceAfterIt) {
  if (!guida::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  std::string command = "TESSARY_FAULT=slow-write:1 TESSARY_DRIVES='" + drives + "' " +
                        ProgramPath("replix") + " 'C:\\BIG.DAT' 'E:\\'; echo rc=$?; sleep 60";
  guida::TmuxSession session(command, 100, 10);
  ASSERT_TRUE(session.WaitForText("left"));
  std::vector<std::string> running = session.Screen();
  EXPECT_EQ(running[0], "Created   E:\\BIG.DAT");
  EXPECT_EQ(running[1].rfind("0 files, ", 0), 0u) << running[1];
  EXPECT_NE(running[1].find("  C:\\BIG.DAT  copied "), std::string::npos) << running[1];
  EXPECT_NE(running[1].find(" of 8.0 MiB  "), std::string::npos) << running[1];
  EXPECT_NE(running[1].find("/s  "), std::string::npos) << running[1];
  ASSERT_TRUE(session.WaitForText("rc=0"));
  std::vector<std::string> done = session.Screen();
  EXPECT_EQ(done[0], "Created   E:\\BIG.DAT");
  EXPECT_EQ(done[1], "  1 file(s) created,  1 file(s) verified.");
  EXPECT_EQ(done[2], "rc=0");
  for (size_t row = 3; row < done.size(); ++row) EXPECT_EQ(done[row], "") << row;
}

TEST_F(ReplixProgressTest, APipeGetsExactlyTheOutputOfAQuickRun) {
  std::vector<std::string> args = {"C:\\BIG.DAT", "E:\\"};
  RunResult slow = RunProgram(ProgramPath("replix"), args,
                              {{"TESSARY_DRIVES", drives}, {"TESSARY_FAULT", "slow-write:1"}});
  RunResult quick =
      RunProgram(ProgramPath("replix"), args, {{"TESSARY_DRIVES", DrivesWith("f.img")}});
  EXPECT_EQ(slow.code, 0) << slow.err;
  EXPECT_EQ(slow.out, "Created   E:\\BIG.DAT\n  1 file(s) created,  1 file(s) verified.\n");
  EXPECT_EQ(slow.err, "");
  EXPECT_EQ(quick.code, 0) << quick.err;
  EXPECT_EQ(quick.out, slow.out);
  EXPECT_EQ(quick.err, "");
}

TEST(CopyProgressText, TellsTheFileTheBytesTheRateAndTheTimeLeft) {
  CopyCounts counts{2, 300 << 20, "C:\\BIG.DAT", 600 << 20, 200 << 20, 0, true};
  // 300 MiB in 2 s: 150 MiB/s; 400 MiB to copy and 600 MiB to read back take 6.7 s.
  EXPECT_EQ(CopyProgressText(counts, 2.0),
            "2 files, 300 MiB  C:\\BIG.DAT  copied 200 MiB of 600 MiB  150 MiB/s  0:07 left");
  counts.copied = 600 << 20;
  counts.verified = 100 << 20;
  counts.runBytes = 1000 << 20;
  EXPECT_EQ(CopyProgressText(counts, 4.0),
            "2 files, 1000 MiB  C:\\BIG.DAT  verified 100 MiB of 600 MiB  250 MiB/s  0:02 left");
  CopyCounts first{1, 0, "A:\\X", 10, 0, 0, false};
  EXPECT_EQ(CopyProgressText(first, 0.5), "1 file, 0 bytes  A:\\X  copied 0 bytes of 10 bytes");
}

}  // namespace
