#pragma once

// One check of a whole program run, for tests that compare every stream and the exit code.

#include <gtest/gtest.h>

#include <string>

#include "testing/program_run.h"

namespace testing_support {

/// Expects the run's standard output, standard error and exit code to be exactly these.
inline void ExpectRun(const RunResult& result, const std::string& out, const std::string& err,
                      int code) {
  EXPECT_EQ(result.out, out);
  EXPECT_EQ(result.err, err);
  EXPECT_EQ(result.code, code);
}

}  // namespace testing_support
