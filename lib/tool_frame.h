#pragma once

// What each file tool hands to the library: passed as a value, so that the library never calls
// up into a program by name and several tools can share one binary.

#include <functional>

/// A tool's own pieces: > 0 the tool took the piece; 0 not the tool's, the library tries its
/// modifiers; < 0 taken, and parsing ends at once. The piece may be read and copied, not kept.
using ToolOptionHandler = std::function<int(char* piece)>;

/// What a tool hands to the library: its name in library messages, the attribute letters it
/// allows after `+`, and the handler of its own options (with whatever context it captures).
struct ToolFrame {
  const char* toolName = "";
  const char* toolPlusLetters = "";
  ToolOptionHandler toolOptionHandler;
};
