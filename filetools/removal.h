#pragma once

// The frame that ZAPF and PRUNA share: their options and filespec, their usage text, their
// walk and their exit-code rule.

#include <functional>

#include "lib/selection.h"
#include "lib/text.h"
#include "lib/tool_frame.h"
#include "lib/walker.h"

/// The options and the filespec of ZAPF or PRUNA.
struct RemovalOptions {
  bool listing = true;
  bool individually = false;
  bool noConfirm = false;
  char spec[kTextSize] = {};
};

/// One of the two tools: its frame for the library and the syntax line of its usage text.
struct RemovalTool {
  ToolFrame frame;
  const char* syntax = "";
  const char* done = "";  // what its status line counts: "deleted", "removed"
};

/// Writes the usage text of `tool` and ends the program with `code`.
[[noreturn]] void ShowRemovalUsage(const RemovalTool& tool, int code);

/// The tools' option handler: 1 when the piece was an option or the filespec, 0 otherwise;
/// /HELP and /? show the usage and end the program with exit code 0.
[[nodiscard]] int HandleRemovalOption(RemovalOptions& options, const char* piece,
                                      const RemovalTool& tool);

/// Parses the command line into `options` and `selection` (its preset already stored), turns
/// the filespec into its full path and validates it; a rejection shows the usage and ends the
/// program with exit code 4.
void ParseRemovalCommandLine(RemovalTool& tool, RemovalOptions& options, SelectionRecord& selection,
                             int argc, char** argv);

/// Handles one delivered entry with the walker's result; false stops the walk.
using RemovalHandler = std::function<bool(int walkResult, const FoundEntry& entry)>;

/// Walks the selection with `walker` as `walk` says, handing each delivered entry to `handle`
/// until it returns false. A refused filespec shows the usage; returns the exit code of a
/// refused walk (EndRefusedWalk), 0 otherwise.
[[nodiscard]] int WalkRemoval(const RemovalTool& tool, const RemovalOptions& options,
                              const SelectionRecord& selection, WalkOptions walk, Walker& walker,
                              const RemovalHandler& handle);

/// Writes "<refusal> <path>: " and the text of the DOS error number `error`, as in "Can't delete
/// C:\A.BAK: Permission denied".
void ReportRefusal(const char* refusal, const char* path, int error);

/// 0 without a failure; otherwise 3 when something was done, else 4.
[[nodiscard]] int RemovalExitCode(bool anyDone, bool anyFailed);
