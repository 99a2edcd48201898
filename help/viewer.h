#pragma once

// GUIDA's program-wide state: the loaded help file, the console and the screen values that
// the pager and the topic list share.

#include <cstdint>

#include "help/help_file.h"
#include "help/text_console.h"

namespace guida {

/// The screen values set at start-up (and again when the screen changes size).
struct ScreenValues {
  int textRows = 24;  // rows above the bottom row
  int screenCols = 80;
  uint8_t normalAttr = 0x07;
  uint8_t barAttr = 0x70;
};

/// Everything one run of GUIDA works on.
struct Viewer {
  explicit Viewer(TextConsole& console) : console(console) {}
  TextConsole& console;
  HelpFile help;
  ScreenValues screen;
  uint32_t pageTop = 0;
  uint32_t pageBottom = 0;
};

}  // namespace guida
