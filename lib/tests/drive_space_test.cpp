/*
 * Checks GetDriveSpace against a platform that maps only drive C: which filespecs lead to a real
 * query, which get the fixed answer of 1 and 0, and which are refused.
 */
#include "lib/drive_space.h"

#include <gtest/gtest.h>

#include "lib/tests/lib_fixture.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(GetDriveSpaceTest, DriveFromTheFilespec) {
  lib_testing::StartPlatformWith("C=/tmp");
  struct Case {
    const char* filespec;
    bool queried;  // a real drive answers with its own figures
  } cases[] = {
      {"C:\\*.*", true}, {"c:x", true}, {"*.BAK", true}, {"XY:\\A", false}, {"\\A:B", false}};
  for (const Case& c : cases) {
    uint32_t clusterBytes = 0;
    // Starts at 7 so that the zero expected for an unqueried filespec must come from the call.
    uint64_t freeBytes = 7;
    EXPECT_TRUE(GetDriveSpace(c.filespec, clusterBytes, freeBytes)) << c.filespec;
    if (c.queried) {
      EXPECT_GE(clusterBytes, 512u) << c.filespec;
    } else {
      EXPECT_EQ(clusterBytes, 1u) << c.filespec;
      EXPECT_EQ(freeBytes, 0u) << c.filespec;
    }
  }
}

TEST(GetDriveSpaceTest, InvalidDriveIsRefused) {
  lib_testing::StartPlatformWith("C=/tmp");
  // A single character before the colon counts as a drive, even a digit, while "XY:" above does
  // not.
  for (const char* filespec : {"Q:\\*.*", "1:X"}) {
    uint32_t clusterBytes = 0;
    uint64_t freeBytes = 0;
    CaptureStderr();
    EXPECT_FALSE(GetDriveSpace(filespec, clusterBytes, freeBytes)) << filespec;
    EXPECT_EQ(GetCapturedStderr(), "Error: Invalid drive\n") << filespec;
  }
}

}  // namespace
