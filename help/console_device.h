#pragma once

// The screen and keyboard behind a TextConsole: a terminal for the program, memory for tests.

#include <cstdint>
#include <vector>

namespace guida {

/// One character cell of the text screen: a code page 437 byte and its PC attribute.
struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

/// One key as the keyboard delivers it: a character, or 0 and a scan code.
struct DeviceKey {
  uint8_t character = 0;
  uint8_t scan = 0;
};

/// Scan code of the pseudo-key that reports a change of the screen's size.
inline constexpr uint8_t kScanResize = 0xFF;

/// What the device shows when a console starts on it.
struct DeviceScreen {
  int cols = 80;
  int rows = 25;
  std::vector<Cell> cells;  // cols * rows, row by row
  int cursorCol = 1;        // 1-based, absolute
  int cursorRow = 1;
};

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  /// The screen as it stands when the console takes it over.
  virtual DeviceScreen Initial() = 0;
  /// The screen's current size, asked after a resize key.
  virtual void Size(int& cols, int& rows) = 0;
  /// Brings the visible screen up to `cells`; the cursor is hidden when it lies off the screen.
  virtual void Show(const std::vector<Cell>& cells, int cols, int rows, int cursorCol,
                    int cursorRow) = 0;
  /// Waits for the next key.
  virtual DeviceKey WaitKey() = 0;
  /// Sounds the bell.
  virtual void Beep() = 0;
  /// The attribute the console driver gives to characters written to standard output.
  virtual uint8_t DriverAttribute() = 0;
};

}  // namespace guida
