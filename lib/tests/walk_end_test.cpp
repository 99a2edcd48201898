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
  ShowUsageOnRefusal(WalkStart("C:\\...\\SUB\\*.TXT", {}, {}, &entry), showUsage);
  ShowUsageOnRefusal(WalkStart("C:\\*.TXT", {}, {}, &entry), showUsage);
  EXPECT_EQ(asked, std::vector<int>{4});

  CaptureStderr();
  EXPECT_EQ(ReportNoMatch("TEST", "files", "C:\\*.TXT"), 2);
  EXPECT_EQ(GetCapturedStderr(), "TEST: No files match C:\\*.TXT\n");
}

}  // namespace
