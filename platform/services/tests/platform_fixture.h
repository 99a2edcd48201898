#pragma once

// A fresh platform over temporary host directories, started from settings as a program is
// from its environment.

#include <gtest/gtest.h>

#include <string>

#include "platform/services/platform_settings.h"
#include "testing/program_run.h"

namespace platform_test {

/// Starts the platform from `settings`; returns StartPlatform's result. Its message goes into
/// `message` when given, else to the standard error stream.
int Configure(const dos::PlatformSettings& settings, std::string* message = nullptr);

/// Drive C: over a temporary directory, current directory its root.
class HostDriveTest : public ::testing::Test {
 protected:
  void SetUp() override;
  /// Restarts the platform with `extra` settings, the drives C: over the directory unless
  /// they name others.
  int Restart(dos::PlatformSettings extra = {});
  /// The DOS names FindFirst/FindNext deliver for `pattern` with `mask`, joined by blanks.
  std::string Find(const char* pattern, uint8_t mask = 0);
  /// The host names below the directory (relative, sorted), joined by blanks.
  std::string HostNames(const std::string& relative = "");

  testing_support::TempDir dir;
};

}  // namespace platform_test
