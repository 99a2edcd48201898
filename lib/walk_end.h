#pragma once

// How every tool ends a walk: a refused filespec ends with the tool's usage text, and a walk
// that matched nothing says so with an exit code that tells whether a directory went unread.

#include <functional>

/// Calls `showUsage` with the usage exit code when `walkResult` (from WalkStart or WalkNext)
/// is a refusal of the filespec, that is negative; does nothing otherwise.
void ShowUsageOnRefusal(int walkResult, const std::function<void(int code)>& showUsage);

/// Writes "<tool>: No <things> match <spec>" to stderr for a walk that matched nothing.
/// Returns the exit code: 4 when the walk could not read a directory (what it missed may have
/// matched), 2 otherwise.
[[nodiscard]] int ReportNoMatch(const char* tool, const char* things, const char* spec);
