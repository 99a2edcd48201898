/*
 * Draws help text in the console window and works out where lines and pages begin. LineAt measures
 * one line in screen rows, and RowsForward and RowsBack add up such lines to find page ends and
 * page starts. ShowPage and the two scroll functions then write the text between the offsets
 * found. Wrapping depends on screenCols, so AdoptScreenSize must run before anything is measured,
 * and offsets of page ends are out of date once the width changes.
 */
#include "help/screen_primitives.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace guida {

namespace {

constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;

uint8_t ByteAt(const Viewer& viewer, uint32_t p) {
  return viewer.help.helpText[p];
}

}  // namespace

uint32_t WriteSpan(Viewer& viewer, uint32_t a, uint32_t b) {
  for (uint32_t p = a; p < b && ByteAt(viewer, p) != 0; ++p) {
    viewer.console.WriteChar(ByteAt(viewer, p));
  }
  return b;
}

LineExtent LineAt(const Viewer& viewer, uint32_t p) {
  uint32_t end = viewer.help.textLength;
  int columns = 0;
  for (; p < end && ByteAt(viewer, p) != kLineFeed; ++p) {
    // A carriage return takes no column, so CR LF lines measure the same as LF lines.
    if (ByteAt(viewer, p) != kCarriageReturn) ++columns;
  }
  int width = std::max(1, viewer.screen.screenCols);
  // A line that fills the last column already moves on to the next row: at 80 columns, 79
  // characters take one row, 80 take two and 100 take two. The lower bound of 1 on the width
  // prevents a division by zero.
  return {columns / width + 1, p < end ? p + 1 : end};
}

uint32_t PreviousLineStart(const Viewer& viewer, uint32_t p) {
  // The byte at p - 1 is the LF that ends the wanted line, so the search looks for the LF before
  // that one.
  uint32_t q = p - 1;
  while (q > 0 && ByteAt(viewer, q - 1) != kLineFeed) --q;
  return q;
}

uint32_t RowsForward(const Viewer& viewer, int n, uint32_t p) {
  uint32_t end = viewer.help.textLength;
  uint32_t q = p;
  for (int used = 0; q < end;) {
    LineExtent line = LineAt(viewer, q);
    if (used + line.rows > n) break;
    used += line.rows;
    q = line.next;
  }
  // When even the first line is too tall for n rows, it is passed all the same; otherwise paging
  // forward would stay where it is.
  return q == p && p < end ? LineAt(viewer, p).next : q;
}

uint32_t RowsBack(const Viewer& viewer, int n, uint32_t p) {
  uint32_t q = p;
  for (int used = 0; q > 0 && used < n;) {
    uint32_t start = PreviousLineStart(viewer, q);
    int rows = LineAt(viewer, start).rows;
    // The line next to p is accepted whatever its height, so that paging back moves too.
    if (used + rows > n && q != p) break;
    used += rows;
    q = start;
  }
  return q;
}

uint32_t ShowPage(Viewer& viewer, int n, uint32_t top, int column, int row) {
  viewer.console.ClearWindow();
  viewer.console.GotoXY(column, row);
  uint32_t end = viewer.help.textLength;
  // A page of no rows (a screen of one row) shows nothing.
  if (top >= end || n <= 0) return top;
  uint32_t p = RowsForward(viewer, n, top);
  if (LineAt(viewer, top).rows > n) {
    // Only as much of the first line as fills the window without scrolling it.
    uint32_t fits = static_cast<uint32_t>(n * std::max(1, viewer.screen.screenCols) - 1);
    // With 24 rows of 80 columns this is at most 1919 characters, which leaves the last cell free.
    WriteSpan(viewer, top, std::min(p - 1, top + fits));
    return p;
  }
  // Writing the final LF on the window's last row would scroll the first line away.
  WriteSpan(viewer, top, p - 1);
  return p;
}

uint32_t LinesBack(const Viewer& viewer, int n, uint32_t p) {
  uint32_t q = p;
  // Passes n + 1 LFs, the first being the one that ends the line above p. The search stops on an
  // LF, so the line begins one byte later; n = 0 gives p itself.
  for (int count = 0; count <= n && q > 0;) {
    --q;
    if (ByteAt(viewer, q) == kLineFeed) ++count;
  }
  if (q < viewer.help.textLength && ByteAt(viewer, q) == kLineFeed) ++q;
  return q;
}

uint32_t LinesForward(const Viewer& viewer, int n, uint32_t p) {
  uint32_t end = viewer.help.textLength;
  for (int count = 0; count < n && p < end; ++p) {
    if (ByteAt(viewer, p) == kLineFeed) ++count;
  }
  return p;
}

uint32_t ScrollNextLine(Viewer& viewer, int row, uint32_t bottom) {
  uint32_t end = viewer.help.textLength;
  if (bottom >= end) return bottom;
  uint32_t q = bottom;
  while (true) {
    uint8_t byte = ByteAt(viewer, q++);
    if (byte == kLineFeed || q >= end) break;
  }
  // Back onto the LF, which is not written; the next line starts just after it.
  --q;
  viewer.console.GotoXY(1, 1);
  // Deleting the first row moves the others up and frees the row that the new line is written on.
  viewer.console.DeleteLine();
  viewer.console.GotoXY(1, row);
  WriteSpan(viewer, bottom, q);
  return q + 1;
}

uint32_t ScrollPrevLine(Viewer& viewer, uint32_t top) {
  if (top == 0) return top;
  uint32_t q = top;
  for (int count = 0; count <= 1 && q > 0;) {
    --q;
    if (ByteAt(viewer, q) == kLineFeed) ++count;
  }
  if (ByteAt(viewer, q) == kLineFeed) ++q;
  viewer.console.GotoXY(1, 1);
  viewer.console.InsertLine();
  viewer.console.GotoXY(1, 1);
  WriteSpan(viewer, q, top);
  return q;
}

void DrawBar(Viewer& viewer, const char* message, int left, int top, int right, int bottom) {
  TextConsole& console = viewer.console;
  ConsoleState snapshot = console.GetConsoleState();
  console.SetWindow(left, top, right, bottom);
  console.SetAttribute(viewer.screen.barAttr);
  console.WriteString(message);
  // The blanks stop one column short: on 80 columns a message of 70 characters gets 9, since
  // writing the last cell of a one-row window would scroll the bar.
  int blanks = viewer.screen.screenCols - 1 - static_cast<int>(std::strlen(message));
  if (blanks > 0) console.WriteString(std::string(blanks, ' ').c_str());
  console.SetAttribute(snapshot.attribute);
  console.SetWindow(snapshot.left, snapshot.top, snapshot.right, snapshot.bottom);
  // The cursor goes back last, as its position is relative to the restored window.
  console.GotoXY(snapshot.cursorX, snapshot.cursorY);
}

void AdoptScreenSize(Viewer& viewer) {
  // One row is kept for the bar: a screen of 25 rows has 24 for text.
  viewer.screen.textRows = viewer.console.Height() - 1;
  viewer.screen.screenCols = viewer.console.Width();
}

void HideCursor(Viewer& viewer) {
  viewer.console.SetHardwareCursor(viewer.screen.textRows + 1, 0);
}

}  // namespace guida
