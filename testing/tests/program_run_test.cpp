#include "testing/program_run.h"

#include <gtest/gtest.h>

#include <string>

namespace testing_support {
namespace {

TEST(ProgramRun, AProgramThatEndsBeforeReadingItsInputLeavesTheTestRunning) {
  RunResult result = RunProgram("/bin/true", {}, {}, std::string(1 << 20, 'y'));
  EXPECT_EQ(result.code, 0);
}

TEST(ProgramRun, TheProgramKeepsTheDefaultPipeSignal) {
  // Ignored, the signal would turn into a write error that the writer reports.
  RunResult result = RunProgram("/bin/sh", {"-c", "yes | head -n 1"}, {}, "");
  EXPECT_EQ(result.out, "y\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.code, 0);
}

}  // namespace
}  // namespace testing_support
