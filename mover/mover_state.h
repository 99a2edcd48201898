#pragma once

// RELOKA's program-wide state: the options of the run, the volume layer and the answer of
// the network shell. One instance, alive for the whole run.

#include <cstdint>

#include "mover/volume.h"

/// Size of the path and filespec buffers, terminator included.
inline constexpr int kPathSize = 256;

/// The command line's settings.
struct MoveOptions {
  bool listMoves = true;
  bool keepStructure = true;
  bool createPaths = false;
  char sourceSpec[kPathSize] = {};
  char destinationSpec[kPathSize] = {};
};

/// The network shell's answer for the last drive asked.
struct NetWareMemo {
  int drive = -1;  // -1: nothing asked yet
  bool answer = false;
};

/// Everything RELOKA keeps for the run.
struct MoverState {
  MoveOptions options;
  VolumeState volume;
  NetWareMemo netware;
};

/// The program's one state.
extern MoverState mover;
