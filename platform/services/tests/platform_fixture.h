#pragma once

// A fresh platform over temporary host directories, configured through the environment as
// a program would be.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "testing/program_run.h"

namespace platform_test {

/// Sets the TESSARY_ variables of `settings` (unsetting every other one) and starts the
/// platform; returns StartPlatform's result. Its message goes into `message` when given, else
/// to the standard error stream.
int Configure(const std::map<std::string, std::string>& settings, std::string* message = nullptr);

/// Drive C: over a temporary directory, current directory its root.
class HostDriveTest : public ::testing::Test {
 protected:
  void SetUp() override;
  /// Restarts the platform with C: over the directory and `extra` settings.
  int Restart(std::map<std::string, std::string> extra = {});
  /// The DOS names FindFirst/FindNext deliver for `pattern` with `mask`, joined by blanks.
  std::string Find(const char* pattern, uint8_t mask = 0);
  /// The host names below the directory (relative, sorted), joined by blanks.
  std::string HostNames(const std::string& relative = "");

  testing_support::TempDir dir;
};

}  // namespace platform_test
