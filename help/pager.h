#pragma once

// GUIDA's program flow: the command line, start-up, the pager and leaving with the user's
// screen put back.

#include <string>

#include "help/viewer.h"

namespace guida {

/// The command line: the help file's DOS path as typed and the optional command name.
struct GuidaArguments {
  std::string path;
  std::string commandName;
};

/// Writes the usage message to standard error.
void PrintUsage();

/// Reads the command line (argv[0] is the program); with neither one nor two arguments it
/// writes the usage message and ends the program with exit code 4.
GuidaArguments ParseArguments(int argc, char** argv);

/// The bar attribute for a text attribute: foreground colour to background, background and
/// blink to foreground.
[[nodiscard]] uint8_t BarAttribute(uint8_t normalAttr);

/// Runs GUIDA on `console` from start-up to leaving; returns the exit code 0. Loading failures
/// end the program with exit code 4.
[[nodiscard]] int RunGuida(const GuidaArguments& arguments, TextConsole& console);

/// The pager loop over a loaded help file with its first page drawn; returns when the user
/// leaves.
void RunPager(Viewer& viewer);

/// The pager's key bar.
[[nodiscard]] const char* PagerBar();

}  // namespace guida
