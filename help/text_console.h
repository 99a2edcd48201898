#pragma once

// A text-mode console window layer over a screen of character cells: a window, a current
// attribute and a cursor, with the writing, scrolling and cell-copy operations of a PC console.

#include <cstdint>
#include <vector>

#include "help/console_device.h"

namespace guida {

/// A snapshot of the console: window (absolute), attribute, screen size, cursor (in the window).
struct ConsoleState {
  int left = 1, top = 1, right = 80, bottom = 25;
  uint8_t attribute = 0x07;
  int screenHeight = 25;
  int screenWidth = 80;
  int cursorX = 1, cursorY = 1;
};

class TextConsole {
 public:
  /// Takes over the screen of `device` as it stands, with the whole screen as the window.
  explicit TextConsole(ConsoleDevice& device);

  /// The current window, attribute, screen size and cursor.
  ConsoleState GetConsoleState() const;
  /// Sets the window and puts the cursor at its top-left corner; ignored for a bad rectangle.
  void SetWindow(int left, int top, int right, int bottom);
  /// Fills the window with blanks in the current attribute; cursor to (1, 1).
  void ClearWindow();
  /// Moves the cursor to a window-relative position; ignored outside the window.
  void GotoXY(int x, int y);
  /// The cursor's window-relative column.
  [[nodiscard]] int WhereX() const { return cursorCol_ - left_ + 1; }
  /// The cursor's window-relative row.
  [[nodiscard]] int WhereY() const { return cursorRow_ - top_ + 1; }
  /// Sets the attribute of later writes and fills.
  void SetAttribute(uint8_t attribute) { attribute_ = attribute; }
  /// Writes a terminated string, acting on BEL, BS, LF and CR, wrapping and scrolling.
  void WriteString(const char* text);
  /// Writes one byte as WriteString does.
  void WriteChar(uint8_t byte);
  /// Inserts a blank row at the cursor's row; the window's bottom row is lost.
  void InsertLine();
  /// Removes the cursor's row; a blank row enters at the window's bottom.
  void DeleteLine();
  /// Copies a rectangle (absolute) of cells to `out`, row by row; cells off the screen are
  /// skipped.
  void ReadCells(int left, int top, int right, int bottom, Cell* out) const;
  /// Copies cells from `in` back to a rectangle (absolute), same layout.
  void WriteCells(int left, int top, int right, int bottom, const Cell* in);
  /// Waits for a key; a key without a character gives 0, then its scan code on the next call.
  uint8_t ReadKey();

  /// Writes one byte at the cursor as standard output would, in the driver's attribute.
  void WriteStandardOutput(uint8_t byte);
  /// Puts the hardware cursor at a 0-based screen position, off the screen included.
  void SetHardwareCursor(int row, int col);

  /// The cell at an absolute position.
  const Cell& At(int col, int row) const { return cells_[(row - 1) * cols_ + (col - 1)]; }
  /// The screen's width in columns.
  [[nodiscard]] int Width() const { return cols_; }
  /// The screen's height in rows.
  [[nodiscard]] int Height() const { return rows_; }

 private:
  void Put(uint8_t byte);
  void NextRow();
  void ScrollUp(int fromRow);
  void ScrollDown(int fromRow);
  void BlankRow(int row);
  void Resize();
  [[nodiscard]] bool OnScreen(int col, int row) const {
    return col >= 1 && col <= cols_ && row >= 1 && row <= rows_;
  }

  ConsoleDevice& device_;
  int cols_, rows_;
  std::vector<Cell> cells_;
  int left_, top_, right_, bottom_;
  uint8_t attribute_ = 0x07;
  int cursorCol_, cursorRow_;
  int pendingScan_ = -1;
};

}  // namespace guida
