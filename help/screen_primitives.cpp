/*
 * Draws help text and finds line starts by scanning for LF from a given byte offset. The functions
 * keep no position themselves: callers pass in the top or bottom of the page and store the offset
 * that comes back. ShowPage redraws the whole window, while the two scroll functions shift the
 * rows by one and write a single line.
 */
#include "help/screen_primitives.h"

#include <cstring>
#include <string>

namespace guida {

namespace {

constexpr uint8_t kLineFeed = 0x0A;

uint8_t ByteAt(const Viewer& viewer, uint32_t p) {
  return viewer.help.help_text[p];
}

}  // namespace

uint32_t WriteSpan(Viewer& viewer, uint32_t a, uint32_t b) {
  for (uint32_t p = a; p < b && ByteAt(viewer, p) != 0; ++p) {
    viewer.console.WriteChar(ByteAt(viewer, p));
  }
  return b;
}

uint32_t ShowPage(Viewer& viewer, int n, uint32_t top, int column, int row) {
  viewer.console.ClearWindow();
  viewer.console.GotoXY(column, row);
  uint32_t end = viewer.help.text_length;
  if (top >= end) return top;
  uint32_t p = top;
  for (int count = 0; count < n && p < end; ++p) {
    if (ByteAt(viewer, p) == kLineFeed) ++count;
  }
  // A page of no lines (a screen of one row) scans nothing and shows nothing.
  if (p == top) return top;
  // Leaves the last line's LF unwritten, since on the bottom row it would scroll the page. For
  // "a\nb\n" and n = 1, p is 2 after the scan, "a" is written and 2 is returned.
  --p;
  WriteSpan(viewer, top, p);
  return p + 1;
}

uint32_t LinesBack(const Viewer& viewer, int n, uint32_t p) {
  uint32_t q = p;
  // Looks for n + 1 LFs, because the first one met merely ends the line above p. In "a\nb\nc\n"
  // with p = 4 and n = 1 it stops on the LF at 1, and the step below gives 2, the start of "b".
  for (int count = 0; count <= n && q > 0;) {
    --q;
    if (ByteAt(viewer, q) == kLineFeed) ++count;
  }
  if (q < viewer.help.text_length && ByteAt(viewer, q) == kLineFeed) ++q;
  return q;
}

uint32_t LinesForward(const Viewer& viewer, int n, uint32_t p) {
  uint32_t end = viewer.help.text_length;
  for (int count = 0; count < n && p < end; ++p) {
    if (ByteAt(viewer, p) == kLineFeed) ++count;
  }
  return p;
}

uint32_t ScrollNextLine(Viewer& viewer, int row, uint32_t bottom) {
  uint32_t end = viewer.help.text_length;
  if (bottom >= end) return bottom;
  uint32_t q = bottom;
  while (true) {
    uint8_t byte = ByteAt(viewer, q++);
    if (byte == kLineFeed || q >= end) break;
  }
  --q;
  viewer.console.GotoXY(1, 1);
  // Deleting the first row moves the others up and frees `row` for the new line.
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
  console.SetAttribute(viewer.screen.bar_attr);
  console.WriteString(message);
  // One column short of the width: a 70-character message on 80 columns gets 9 blanks. A longer
  // message can make this negative, hence the test.
  int blanks = viewer.screen.screen_cols - 1 - static_cast<int>(std::strlen(message));
  if (blanks > 0) console.WriteString(std::string(blanks, ' ').c_str());
  console.SetAttribute(snapshot.attribute);
  console.SetWindow(snapshot.left, snapshot.top, snapshot.right, snapshot.bottom);
  console.GotoXY(snapshot.cursorX, snapshot.cursorY);
}

void AdoptScreenSize(Viewer& viewer) {
  viewer.screen.text_rows = viewer.console.Height() - 1;
  viewer.screen.screen_cols = viewer.console.Width();
}

void HideCursor(Viewer& viewer) {
  // Rows count from 0 here, unlike in GotoXY, so on a 25-row screen row 25 is just below the last
  // one.
  viewer.console.SetHardwareCursor(viewer.screen.text_rows + 1, 0);
}

}  // namespace guida
