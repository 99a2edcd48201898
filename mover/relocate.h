#pragma once

// Moving one directory, with everything below it, to a new name and place on its drive:
// by DOS rename where DOS takes it, else by rewriting the three directory entries involved
// with sector writes, else by re-creating the tree.

#include "mover/volume.h"

/// The network shell's answer for the last drive asked.
struct NetWareMemo {
  int drive = -1;  // -1: nothing asked yet
  bool answer = false;
};

/// What the moves of one run share: the volume layer and the network shell's answer.
struct DirectoryMover {
  VolumeState volume;
  NetWareMemo netware;
};

/// Moves the directory `source` to `destination`; 0 when moved, nonzero (4, -1 or the
/// re-creation's result) after a message. Fatal disk failures end the program with code 4.
[[nodiscard]] int RelocateDirectory(DirectoryMover& mover, const char* source,
                                    const char* destination);

/// `stale` and `current` name one directory through two entries (the state an interrupted move
/// leaves): deletes the entry at `stale` when its directory's ".." names the other's parent,
/// and says so. Does nothing where the entries cannot be read directly or tell otherwise.
void SettleSecondEntry(DirectoryMover& mover, const char* stale, const char* current);

/// True when DOS (3.10 or later) reports `drive` (0 = A) as a remote drive.
[[nodiscard]] bool IsRemoteDrive(int drive);

/// True when the network shell is present and owns `drive` (0 = A); asked once per drive.
[[nodiscard]] bool IsNetWareDrive(NetWareMemo& memo, int drive);

/// Reports `message` with the last DOS error, warns that the disk may be corrupted and ends
/// the program with code 4.
[[noreturn]] void AbortWithDiskWarning(const char* message);
