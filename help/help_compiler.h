#pragma once

// The help-file compiler: turns a plain text source with a little markup into a help file.
//
// Source lines are text lines, except lines that begin with a dot:
//   .topic NAME          the next text line begins the topic NAME (one word, 1-21 characters)
//   .order NAME NAME...  the topic list shows these topics first, in this order; the others
//                        follow in source order (several .order lines add up)
//   .rem ANYTHING        a remark, left out of the help file
//   .helponly TEXT       the text line TEXT in the help file alone (keys of the viewer)
//   .manonly TEXT        the text line TEXT on the manual page alone (a shell form)
//   .man PAGE SECTION [DESCRIPTION]
//                        the topic above also belongs to the manual page PAGE(SECTION); the
//                        topics of one page follow each other there in source order
//   ..TEXT               the text line .TEXT
// Tabs become blanks to the next multiple of 8 columns; every line is written with CR LF;
// bytes are taken as they stand (code page 437).

#include <string>
#include <vector>

namespace guida {

/// Where and why a source was refused.
struct CompileError {
  int line = 0;
  std::string message;
};

/// One topic as a manual page shows it: its name and its text lines (tabs expanded).
struct ManTopic {
  std::string name;
  std::vector<std::string> lines;
};

/// A manual page made of help topics; `description` from the .man line of its first topic.
struct ManPage {
  std::string name;
  int section = 1;
  std::string description;
  std::vector<ManTopic> topics;
};

/// Compiles `source` into the bytes of a help file in `output`; false with `error` set for a
/// bad source (long or doubled names, too many topics, a topic or a whole text without text).
[[nodiscard]] bool CompileHelpSource(const std::string& source, std::string& output,
                                     CompileError& error);

/// The manual pages that the .man lines of `source` name, in the order of their first topic;
/// false with `error` set for a source that CompileHelpSource refuses or a bad .man line.
[[nodiscard]] bool CollectManPages(const std::string& source, std::vector<ManPage>& pages,
                                   CompileError& error);

}  // namespace guida
