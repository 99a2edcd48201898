/*
 * Keeps a screen as an array of cells and applies window, cursor and scrolling rules to whatever
 * is written into it. Window and cursor are held as absolute positions from 1, while GotoXY,
 * WhereX and WhereY translate to and from the window's top-left corner. Written bytes go through
 * Put, which wraps at the right edge and scrolls through NextRow. Changes reach the device when
 * ReadKey next waits for a key, not as they are made.
 */
#include "help/text_console.h"

#include <algorithm>

namespace guida {

TextConsole::TextConsole(ConsoleDevice& device) : device_(device) {
  DeviceScreen screen = device_.Initial();
  cols_ = screen.cols;
  rows_ = screen.rows;
  cells_ = screen.cells;
  // Makes the array match the screen size whatever the device delivered, since all indexing relies
  // on it.
  cells_.resize(static_cast<size_t>(cols_) * rows_);
  left_ = top_ = 1;
  right_ = cols_;
  bottom_ = rows_;
  cursorCol_ = screen.cursorCol;
  cursorRow_ = screen.cursorRow;
}

ConsoleState TextConsole::GetConsoleState() const {
  return {left_, top_, right_, bottom_, attribute_, rows_, cols_, WhereX(), WhereY()};
}

void TextConsole::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || left > right || right > cols_ || top < 1 || top > bottom || bottom > rows_)
    return;
  left_ = left, top_ = top, right_ = right, bottom_ = bottom;
  cursorCol_ = left, cursorRow_ = top;
}

void TextConsole::ClearWindow() {
  for (int row = top_; row <= bottom_; ++row) BlankRow(row);
  cursorCol_ = left_, cursorRow_ = top_;
}

void TextConsole::GotoXY(int x, int y) {
  // In a window whose top row is 14, GotoXY(21, 3) goes to column 21 of screen row 16.
  int col = left_ + x - 1, row = top_ + y - 1;
  if (col < left_ || col > right_ || row < top_ || row > bottom_) return;
  cursorCol_ = col, cursorRow_ = row;
}

void TextConsole::WriteString(const char* text) {
  for (; *text; ++text) WriteChar(static_cast<uint8_t>(*text));
}

void TextConsole::WriteChar(uint8_t byte) {
  switch (byte) {
    case 7:
      device_.Beep();
      return;
    case 8:
      // Moves back without erasing, and stops at the window's left edge.
      if (cursorCol_ > left_) --cursorCol_;
      return;
    case 10:
      // A line feed keeps the column and a carriage return keeps the row, so a new line needs
      // both.
      NextRow();
      return;
    case 13:
      cursorCol_ = left_;
      return;
    default:
      Put(byte);
  }
}

void TextConsole::Put(uint8_t byte) {
  // SetHardwareCursor can leave the cursor off the screen; the byte is then dropped but the cursor
  // still advances.
  if (OnScreen(cursorCol_, cursorRow_)) {
    cells_[(cursorRow_ - 1) * cols_ + (cursorCol_ - 1)] = {byte, attribute_};
  }
  // The wrap follows at once, so a byte in the window's bottom-right corner scrolls the window.
  if (++cursorCol_ <= right_) return;
  cursorCol_ = left_;
  NextRow();
}

void TextConsole::NextRow() {
  if (cursorRow_ < bottom_) {
    ++cursorRow_;
    return;
  }
  ScrollUp(top_);
}

void TextConsole::InsertLine() {
  ScrollDown(cursorRow_);
}

void TextConsole::DeleteLine() {
  ScrollUp(cursorRow_);
}

// Rows fromRow+1 .. bottom move up one row inside the window's columns.
void TextConsole::ScrollUp(int fromRow) {
  if (fromRow < top_ || fromRow > bottom_) return;
  // Works downwards so that a row is copied before it is overwritten: from row 3 with bottom 5,
  // row 4 goes to 3 and 5 to 4, then 5 is blanked.
  for (int row = fromRow; row < bottom_; ++row) {
    std::copy_n(&cells_[row * cols_ + (left_ - 1)], right_ - left_ + 1,
                &cells_[(row - 1) * cols_ + (left_ - 1)]);
  }
  BlankRow(bottom_);
}

void TextConsole::ScrollDown(int fromRow) {
  if (fromRow < top_ || fromRow > bottom_) return;
  // Works upwards for the same reason: from row 3 with bottom 5, row 4 goes to 5 and 3 to 4, then
  // 3 is blanked.
  for (int row = bottom_; row > fromRow; --row) {
    std::copy_n(&cells_[(row - 2) * cols_ + (left_ - 1)], right_ - left_ + 1,
                &cells_[(row - 1) * cols_ + (left_ - 1)]);
  }
  BlankRow(fromRow);
}

void TextConsole::BlankRow(int row) {
  std::fill_n(&cells_[(row - 1) * cols_ + (left_ - 1)], right_ - left_ + 1, Cell{' ', attribute_});
}

void TextConsole::ReadCells(int left, int top, int right, int bottom, Cell* out) const {
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col, ++out) {
      // The output pointer moves on for skipped cells too, so the layout still matches WriteCells
      // with the same rectangle; a skipped entry keeps its old value.
      if (OnScreen(col, row)) *out = At(col, row);
    }
  }
}

void TextConsole::WriteCells(int left, int top, int right, int bottom, const Cell* in) {
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col, ++in) {
      if (OnScreen(col, row)) cells_[(row - 1) * cols_ + (col - 1)] = *in;
    }
  }
}

uint8_t TextConsole::ReadKey() {
  // The second half of a key without a character is answered here, before the screen is shown or
  // another key awaited.
  if (pendingScan_ >= 0) {
    uint8_t scan = static_cast<uint8_t>(pendingScan_);
    pendingScan_ = -1;
    return scan;
  }
  device_.Show(cells_, cols_, rows_, cursorCol_, cursorRow_);
  DeviceKey key = device_.WaitKey();
  if (key.character) return key.character;
  // The console has its new size before the caller sees the 0, so the caller can lay out again as
  // soon as it reads the scan code.
  if (key.scan == kScanResize) Resize();
  pendingScan_ = key.scan;
  return 0;
}

// The screen takes the device's new size; what still fits stays, the window becomes the whole
// screen and the cursor its top-left corner. The screens above lay themselves out again.
void TextConsole::Resize() {
  int cols = cols_, rows = rows_;
  device_.Size(cols, rows);
  std::vector<Cell> cells(static_cast<size_t>(cols) * rows, Cell{' ', attribute_});
  // The old sizes must stay in place until the copy is done, because the old cells are indexed by
  // them. Going from 80 to 100 columns copies 80 cells a row and leaves 20 blank.
  for (int row = 1; row <= std::min(rows, rows_); ++row) {
    std::copy_n(&cells_[(row - 1) * cols_], std::min(cols, cols_), &cells[(row - 1) * cols]);
  }
  cells_ = std::move(cells);
  cols_ = cols, rows_ = rows;
  left_ = top_ = 1;
  right_ = cols_, bottom_ = rows_;
  cursorCol_ = cursorRow_ = 1;
}

void TextConsole::WriteStandardOutput(uint8_t byte) {
  uint8_t attribute = attribute_;
  attribute_ = device_.DriverAttribute();
  // Put is used directly, so control bytes are stored as characters here. A row scrolled in by
  // this write also gets the driver's attribute.
  Put(byte);
  attribute_ = attribute;
}

void TextConsole::SetHardwareCursor(int row, int col) {
  // The row comes first here, unlike GotoXY, and nothing is clamped.
  cursorRow_ = row + 1;
  cursorCol_ = col + 1;
}

}  // namespace guida
