#pragma once

// What FLAGO, ZAPF and LISTA tell a person who watches a long walk: how many entries they
// have handled and the path of the last one, on the status line (ProgressLine), which only a
// terminal in the foreground sees, from a second after the start on.

#include <cstdint>
#include <string>

#include "lib/walker.h"
#include "platform/terminal/progress_line.h"

/// "12,345 changed  C:\GAMES\DOOM.EXE".
[[nodiscard]] std::string WalkProgressText(uint64_t count, const char* done,
                                           const std::string& path);

class WalkProgress {
 public:
  /// Counts entries that are `done` ("changed", "deleted", "listed") on `line`, with the time
  /// from `clock` (seconds).
  WalkProgress(dos::ProgressLine& line, double (*clock)(), const char* done);

  /// One more entry handled, at `path`.
  void Count(const char* path);
  /// The walk reads the directory `path`: the line follows it also where nothing matches.
  void Reading(const char* path);
  /// What Walker::Start is told of each directory it reads: Reading, while someone watches.
  DirectoryVisit Visit();

 private:
  dos::ProgressLine& line_;
  double (*clock_)();
  const char* done_;
  uint64_t count_ = 0;
};

/// The status line of the running program's walk: watched when standard error is a terminal
/// in the foreground, from now on.
dos::ProgressLine WalkStatusLine();
