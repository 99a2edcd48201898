#pragma once

// The help-file compiler: turns a plain text source with a little markup into a help file.
//
// Source lines are text lines, except lines that begin with a dot:
//   .topic NAME          the next text line begins the topic NAME (one word, 1-21 characters)
//   .order NAME NAME...  the topic list shows these topics first, in this order; the others
//                        follow in source order (several .order lines add up)
//   .rem ANYTHING        a remark, left out of the help file
//   ..TEXT               the text line .TEXT
// Tabs become blanks to the next multiple of 8 columns; every line is written with CR LF;
// bytes are taken as they stand (code page 437).

#include <string>

namespace guida {

/// Where and why a source was refused.
struct CompileError {
  int line = 0;
  std::string message;
};

/// Compiles `source` into the bytes of a help file in `output`; false with `error` set for a
/// bad source (long or doubled names, too many topics, a topic or a whole text without text).
bool CompileHelpSource(const std::string& source, std::string& output, CompileError& error);

}  // namespace guida
