#pragma once

// RELOKA's program-wide state: the options and the walk of the run, the volume layer and the
// answer of the network shell. One instance, alive for the whole run.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "lib/selection.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "mover/volume.h"

/// The command line's settings.
struct MoveOptions {
  bool listMoves = true;
  bool keepStructure = true;
  bool createPaths = false;
  char sourceSpec[kTextSize] = {};
  char destinationSpec[kTextSize] = {};
};

/// Size of the destination name pattern, terminator included.
inline constexpr size_t kPatternSize = 20;

/// The walk over the selected directories and its counts.
struct MoveRun {
  char destinationDirectory[kTextSize] = {};  // full path, ends in '\'
  char namePattern[kPatternSize] = {};
  SelectionRecord selection;
  Walker walker;
  std::optional<size_t> relativeStart;  // where the recreated part of a walked directory begins
  uint32_t matched = 0;
  uint32_t moved = 0;
  bool anyFailed = false;
  bool directoryEntered = false;  // the walker entered a directory; kept across dot entries
  std::map<std::string, std::string> movedKeys;  // moved directories: entry key -> new path
  std::string keyedDirectory;        // the walked directory last tested against them ...
  bool keyedDirectoryMoved = false;  // ... and whether it lies in a moved tree
};

/// The network shell's answer for the last drive asked.
struct NetWareMemo {
  int drive = -1;  // -1: nothing asked yet
  bool answer = false;
};

/// Everything RELOKA keeps for the run.
struct MoverState {
  MoveOptions options;
  MoveRun run;
  VolumeState volume;
  NetWareMemo netware;
};

/// The program's one state.
extern MoverState mover;
