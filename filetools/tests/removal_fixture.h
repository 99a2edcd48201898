#pragma once

// What the ZAPF and PRUNA integration tests share: a drive of each kind, runs of the built
// program on it, and the texts that every run may print.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/test_drive.h"

namespace removal_testing {

using testing_support::DriveKind;
using testing_support::RunResult;
using testing_support::TestDrive;

/// The usage text of `syntax` ("ZAPF path\\...file.ext"), as ZAPF and PRUNA write it.
std::string Usage(const std::string& syntax);

/// An integration test on a fresh drive of the parameter's kind.
class RemovalTest : public ::testing::TestWithParam<DriveKind> {
 protected:
  /// Runs the built `program` on the drive with `args`, `input` on its standard input.
  RunResult Run(const std::string& program, const std::vector<std::string>& args,
                const std::string& input = "") const;
  /// After a run: an image is still clean for fsck.fat, and each of `kept` still exists.
  void ExpectKept(const std::vector<std::string>& kept) const;
  /// After a run: none of `gone` exists any more.
  void ExpectGone(const std::vector<std::string>& gone) const;

  TestDrive drive{GetParam()};
};

/// "Host", "Fat12", "Fat16" as test name suffixes.
std::string KindName(const ::testing::TestParamInfo<DriveKind>& info);

}  // namespace removal_testing
