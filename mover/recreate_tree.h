#pragma once

// Moving a directory tree with DOS calls alone: directories made anew, files renamed into
// them, old directories removed once empty.

#include <string>

/// Checks, before anything moves, that the tree at `source` can move to `destination` as a
/// whole: not into itself, no read-only directory below it, no current directory in it, no
/// path that would grow too long. 0, or 4 after a message.
[[nodiscard]] int CheckTreeMove(std::string source, std::string destination);

/// Moves the tree at `source` to the new directory `destination` (same drive); 0 when all of
/// it moved and the source was removed, -1 after a message. Both paths hold their former
/// text on return, less a trailing '.'.
[[nodiscard]] int RecreateTree(std::string& source, std::string& destination);
