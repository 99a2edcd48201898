#pragma once

// Test support for GUIDA's screens: a viewer on a memory screen with a text and topics given
// in the test, and the screen read back as text.

#include <string>
#include <utility>
#include <vector>

#include "help/memory_device.h"
#include "help/text_console.h"
#include "help/viewer.h"

namespace guida {

/// A viewer on an 80 x 25 (or given) memory screen, with screen values as start-up sets them.
struct ViewerFixture {
  explicit ViewerFixture(int cols = 80, int rows = 25);
  /// Makes `text` the help text.
  void SetText(const std::string& text);
  /// Stores topics (name, offset) in the given order and chains them in `order` (indexes).
  void SetTopics(const std::vector<std::pair<std::string, uint32_t>>& topics,
                 const std::vector<int>& order);
  /// As SetTopics with the list order equal to the stored order.
  void SetTopics(const std::vector<std::pair<std::string, uint32_t>>& topics);

  MemoryDevice device;
  TextConsole console;
  Viewer viewer;
};

/// A text of `count` lines "line 1" .. "line count", each ending with CR LF.
std::string NumberedLines(int count, const std::string& prefix = "line ");

/// The characters of screen row `row`, trailing blanks removed.
std::string RowText(const TextConsole& console, int row);

/// The characters of screen row `row` from column `from` to `to`.
std::string CellsText(const TextConsole& console, int row, int from, int to);

/// Every row of the screen, trailing blanks removed.
std::vector<std::string> ScreenText(const TextConsole& console);

/// Row `row` of a shown frame, trailing blanks removed.
std::string FrameRow(const Frame& frame, int row);

/// The characters of row `row` of a frame shown in `attribute`, in column order.
std::string FrameCellsIn(const Frame& frame, int row, uint8_t attribute);

}  // namespace guida
