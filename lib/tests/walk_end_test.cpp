/*
 * Checks how a program ends when its walk cannot go on: a refused filespec gives 4 and the usage
 * text, lack of memory 3 and a message, no match 2 and a message.
 */
#include "lib/walk_end.h"

#include <gtest/gtest.h>

#include <vector>

#include "lib/tests/lib_fixture.h"
#include "lib/walker.h"
#include "testing/program_run.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(WalkEndTest, OnlyARefusedFilespecAsksForTheUsageText) {
  testing_support::TempDir drive;
  lib_testing::StartPlatformWith("C=" + drive.path().string(), "C:\\");
  FoundEntry entry;
  std::vector<int> asked;
  auto showUsage = [&asked](int code) { asked.push_back(code); };
  Walker walker;
  EXPECT_EQ(EndRefusedWalk(walker.Start("C:\\...\\SUB\\*.TXT", {}, {}, &entry), showUsage), 4);
  // The drive is empty, so nothing is found, yet this is no refusal: the result is 0 and `asked`
  // does not grow.
  EXPECT_EQ(EndRefusedWalk(walker.Start("C:\\*.TXT", {}, {}, &entry), showUsage), 0);
  EXPECT_EQ(asked, std::vector<int>{4});

  CaptureStderr();
  EXPECT_EQ(EndRefusedWalk(kWalkOutOfMemory, showUsage), 3);
  EXPECT_EQ(GetCapturedStderr(), "Out of memory.\n");
  EXPECT_EQ(asked, std::vector<int>{4});

  CaptureStderr();
  EXPECT_EQ(ReportNoMatch(walker, "TEST", "files", "C:\\*.TXT"), 2);
  EXPECT_EQ(GetCapturedStderr(), "TEST: No files match C:\\*.TXT\n");
}

}  // namespace
