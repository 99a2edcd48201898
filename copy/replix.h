#pragma once

// REPLIX's driver: the command line, the checks of the start of the run, the per-file loop,
// the summary and the exit code.

/// Writes the usage text to standard error and ends the program with `code`.
[[noreturn]] void PrintUsage(int code);

/// copyRun.destPath = destDir, the recreated part of the walker's directory (when the
/// structure is kept) and the entry's name mapped through namePattern: 0, or -1 after a
/// message when the result would not fit a DOS path.
int FormDestinationPath();

/// One whole run of REPLIX on the program's arguments; returns the exit code.
int RunReplix(int argc, char** argv);
