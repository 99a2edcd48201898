#pragma once

// REPLIX's driver: the command line, the checks of the start of the run, the per-file loop,
// the summary and the exit code.

#include <string>

#include "copy/copy_options.h"

/// Writes the usage text to standard error and ends the program with `code`.
[[noreturn]] void PrintUsage(int code);

/// Fills the fresh `run` from the command line and readies it: the checks of the options, the
/// source filespec completed, the destination split into its directory (made, or the run ends)
/// and its name pattern. Ends the program with exit code 4 on a refusal.
void StartCopyRun(CopyRun& run, int argc, char** argv);

/// Where run.entry goes: run.destDir, the recreated part of the walker's directory (when the
/// structure is kept) and the entry's name mapped through run.namePattern.
[[nodiscard]] std::string DestinationOf(CopyRun& run);

/// run.destPath = run.destDir, the recreated part of the walker's directory (when the
/// structure is kept) and run.entry's name mapped through run.namePattern: 0, or -1 after a
/// message when the result would not fit a DOS path.
[[nodiscard]] int FormDestinationPath(CopyRun& run);

/// One whole run of REPLIX on the program's arguments; returns the exit code.
[[nodiscard]] int RunReplix(int argc, char** argv);
