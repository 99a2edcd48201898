#pragma once

// The program's file handles: how many there are, the first one a file gets, and closing them
// all.

namespace dos {

/// The number of handles a program has, the three standard streams and two reserved device
/// handles included (DOS's default of 20).
inline constexpr int kHandleCount = 20;

/// The first handle given to a file.
inline constexpr int kFirstFileHandle = 5;

/// Closes every open file (when the platform starts afresh).
void CloseAllFiles();

}  // namespace dos
