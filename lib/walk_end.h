#pragma once

// How every tool ends a walk: a refused filespec ends with the tool's usage text, exhausted
// memory with its message, and a walk that matched nothing says so with an exit code that
// tells whether a directory went unread.

#include <functional>

#include "lib/walker.h"

/// Ends a walk that `walkResult` (from Walker::Start or Walker::Next) refused: a refused
/// filespec calls `showUsage` with the usage exit code, exhausted memory writes
/// "Out of memory.\n". Returns the tool's exit code; 0 when the walk was not refused.
[[nodiscard]] int EndRefusedWalk(int walkResult, const std::function<void(int code)>& showUsage);

/// Writes "<tool>: No <things> match <spec>" to stderr for a walk that matched nothing.
/// Returns the exit code: 4 when `walker` could not read a directory (what it missed may have
/// matched), 2 otherwise.
[[nodiscard]] int ReportNoMatch(const Walker& walker, const char* tool, const char* things,
                                const char* spec);
