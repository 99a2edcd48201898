#pragma once

// Test support for RELOKA: runs of the built program on test drives, snapshots of a tree,
// long names made the way current systems write them, and the platform started in-process.

#include <map>
#include <string>
#include <vector>

#include "platform/services/platform_settings.h"
#include "testing/program_run.h"
#include "testing/test_drive.h"

namespace mover_testing {

using testing_support::RunResult;
using testing_support::TestDrive;

/// Runs build/bin/reloka on `drive` (as the only drive, current directory its root) with
/// `args`, adding `env` to the drive's environment.
RunResult RunReloka(const TestDrive& drive, const std::vector<std::string>& args,
                    std::map<std::string, std::string> env = {});

/// Every file and directory below `dir` (relative, '\' after a directory's name) with a
/// file's content.
std::map<std::string, std::string> Snapshot(const TestDrive& drive, const std::string& dir);

/// Makes a directory on an image with a long name (and a generated short one), as
/// current systems do; `path` is an mtools path such as "::/Long Directory".
void MakeLongNameDirectory(const TestDrive& drive, const std::string& path);

/// Starts the platform in this process from `settings`; fails the test when the platform
/// refuses.
void StartPlatformWith(const dos::PlatformSettings& settings);

}  // namespace mover_testing
