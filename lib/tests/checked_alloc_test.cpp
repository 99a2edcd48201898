/*
 * Holds one block while a request beyond the configured free memory must return null with a
 * message.
 */
#include "lib/checked_alloc.h"

#include <gtest/gtest.h>

#include "lib/tests/lib_fixture.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(CheckedAllocTest, BlocksUntilTheMemoryIsGone) {
  lib_testing::StartPlatformWith("C=/tmp", "", "1993-01-11", "4096");
  void* block = CheckedAlloc(1000);
  ASSERT_NE(block, nullptr);
  CaptureStderr();
  EXPECT_EQ(CheckedAlloc(8192), nullptr);
  EXPECT_EQ(GetCapturedStderr(), "Out of memory.\n");
  CheckedFree(block);
  CheckedFree(nullptr);
  // Brings the default free memory back for the tests that follow.
  lib_testing::StartPlatformWith("C=/tmp");
}

}  // namespace
