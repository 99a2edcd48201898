#pragma once

// The frame that ZAPF and PRUNA share: their options and filespec, their usage text, their
// walk and their exit-code rule.

#include "lib/text.h"

struct FoundEntry;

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

/// Walks the selection in name order, children first or not, handing each delivered entry
/// to `handle` with the walker's result until it returns false. A walker error shows the usage
/// with `syntax` and ends the program.
void WalkRemoval(const RemovalOptions& options, char* path, FoundEntry* entry, bool childrenFirst,
                 bool (*handle)(int walkResult), const char* syntax);

/// Writes "<refusal> <path>: " and the text of the last DOS error, as in "Can't delete C:\A.BAK:
/// Permission denied".
void ReportRefusal(const char* refusal, const char* path);

/// 0 without a failure; otherwise 3 when something was done, else 4.
int RemovalExitCode(bool anyDone, bool anyFailed);
