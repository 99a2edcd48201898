/*
 * Checks that CheckedAlloc serves a request within the configured free memory and ends the program
 * with code 3 when one exceeds it.
 */
#include "lib/checked_alloc.h"

#include <gtest/gtest.h>

#include "lib/tests/lib_fixture.h"
#include "platform/process/process.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(CheckedAllocTest, BlocksUntilTheMemoryIsGone) {
  lib_testing::StartPlatformWith("C=/tmp", "", "1993-01-11", "4096");
  void* block = CheckedAlloc(1000);
  ASSERT_NE(block, nullptr);
  CaptureStderr();
  int code = -1;
  try {
    CheckedAlloc(8192);
  } catch (const dos::ProgramExit& exit) {
    code = exit.code;
  }
  EXPECT_EQ(code, 3);
  EXPECT_EQ(GetCapturedStderr(), "Out of memory.\n");
  CheckedFree(block);
  CheckedFree(nullptr);
  // Starts the platform again without the 4096-byte limit, so that later tests do not inherit it.
  lib_testing::StartPlatformWith("C=/tmp");
}

}  // namespace
