#pragma once

// Putting the help text on the screen and moving through it line by line. Positions are byte
// offsets into the text; lines end with LF and are found by scanning, with no line table.

#include <cstdint>

#include "help/viewer.h"

namespace guida {

/// Writes the text from `a` up to, not including, `b` (stopping at a NUL byte); returns `b`.
uint32_t WriteSpan(Viewer& viewer, uint32_t a, uint32_t b);

/// Clears the window and writes the lines from `top` that fill at most `n` rows (a long line
/// takes several), without the last line's LF; returns the position after them. A first line
/// taller than the window is shown as far as it fits.
uint32_t ShowPage(Viewer& viewer, int n, uint32_t top, int column, int row);

/// The start of the line `n` lines above the line that starts at `p`, or the text start.
[[nodiscard]] uint32_t LinesBack(const Viewer& viewer, int n, uint32_t p);

/// The position after the next `n` LFs from `p`, or the text end.
[[nodiscard]] uint32_t LinesForward(const Viewer& viewer, int n, uint32_t p);

/// A line of the text as the screen holds it: the rows it takes (a line of `screenCols`
/// characters or more wraps onto the rows below) and where the next line starts.
struct LineExtent {
  int rows = 1;
  uint32_t next = 0;
};

/// The extent of the line that starts at `p`.
LineExtent LineAt(const Viewer& viewer, uint32_t p);

/// The start of the line that ends just before `p` (p > 0).
[[nodiscard]] uint32_t PreviousLineStart(const Viewer& viewer, uint32_t p);

/// The start of the earliest line above `p` from which the lines up to `p` fill at most `n`
/// rows; at least one line back when `p` is not the text start.
[[nodiscard]] uint32_t RowsBack(const Viewer& viewer, int n, uint32_t p);

/// The position after the lines from `p` that fill at most `n` rows; at least one line on
/// when `p` is not the text end. This is where ShowPage (n, p) ends.
[[nodiscard]] uint32_t RowsForward(const Viewer& viewer, int n, uint32_t p);

/// Scrolls the window up one row and writes the line at `bottom` on `row`; returns the
/// position after that line (unchanged, with nothing drawn, at the text end).
uint32_t ScrollNextLine(Viewer& viewer, int row, uint32_t bottom);

/// Scrolls the window down one row and writes the line before `top` on the first row; returns
/// that line's start (unchanged, with nothing drawn, at the text start).
uint32_t ScrollPrevLine(Viewer& viewer, uint32_t top);

/// Writes `message` as a bar in `barAttr` in the given window, filled with blanks up to the
/// screen's last column, and leaves window, attribute and cursor as they were.
void DrawBar(Viewer& viewer, const char* message, int left, int top, int right, int bottom);

/// Takes `textRows` and `screenCols` from the console's screen size.
void AdoptScreenSize(Viewer& viewer);

/// Moves the hardware cursor to the row below the screen, out of sight.
void HideCursor(Viewer& viewer);

}  // namespace guida
