#pragma once

// The command line that ZAPF and PRUNA share: their options, their filespec, their usage text
// and their exit-code rule.

#include <cstddef>

/// Room for the walker's longest directory path (255 characters) and an entry name after it.
inline constexpr size_t kItemPathSize = 256 + 13;

/// The options and the filespec of ZAPF or PRUNA.
struct RemovalOptions {
  bool listing = true;
  bool individually = false;
  bool noConfirm = false;
  char spec[256] = {};
};

/// Writes the usage text with the tool's `syntax` line and ends the program with `code`.
[[noreturn]] void ShowRemovalUsage(const char* syntax, int code);

/// The tools' option handler: 1 when the piece was an option or the filespec, 0 otherwise;
/// /HELP and /? show the usage with `syntax` and end the program with exit code 0.
int HandleRemovalOption(RemovalOptions& options, const char* piece, const char* syntax);

/// Turns the filespec into its full path and validates it; a rejection shows the usage and
/// ends the program with exit code 4.
void PrepareRemovalSpec(RemovalOptions& options, const char* syntax);

/// Appends an entry `name` to the walker's directory `path` (kItemPathSize characters).
void AppendEntryName(char* path, const char* name);

/// 0 without a failure; otherwise 3 when something was done, else 4.
int RemovalExitCode(bool anyDone, bool anyFailed);
