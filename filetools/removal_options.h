#pragma once

// The command line that ZAPF and PRUNA share: their options, their filespec, their usage text
// and their exit-code rule.

#include "lib/text.h"

/// The options and the filespec of ZAPF or PRUNA.
struct RemovalOptions {
  bool listing = true;
  bool individually = false;
  bool noConfirm = false;
  char spec[kTextSize] = {};
};

/// Writes the usage text with the tool's `syntax` line and ends the program with `code`.
[[noreturn]] void ShowRemovalUsage(const char* syntax, int code);

/// The tools' option handler: 1 when the piece was an option or the filespec, 0 otherwise;
/// /HELP and /? show the usage with `syntax` and end the program with exit code 0.
int HandleRemovalOption(RemovalOptions& options, const char* piece, const char* syntax);

/// Turns the filespec into its full path and validates it; a rejection shows the usage and
/// ends the program with exit code 4.
void PrepareRemovalSpec(RemovalOptions& options, const char* syntax);

/// 0 without a failure; otherwise 3 when something was done, else 4.
int RemovalExitCode(bool anyDone, bool anyFailed);
