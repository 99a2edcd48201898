#pragma once

// The text screen and keyboard of the program's terminal, as a PC program sees them: a grid of
// code page 437 characters with PC attributes, and keys as DOS codes (a character, or 0 and a
// scan code). The terminal's alternate screen is used, so that the user's screen and cursor
// come back exactly when the terminal is closed.

#include <cstdint>
#include <memory>
#include <string>

namespace dos {

/// A key: `character`, or 0 with `scan` holding the DOS scan code.
struct TerminalKey {
  uint8_t character = 0;
  uint8_t scan = 0;
};

/// The scan code of the pseudo-key that reports a change of the terminal's size.
inline constexpr uint8_t kScanTerminalResized = 0xFF;

/// The Unicode glyph of a byte on the PC's screen in the code page (NUL shows as a blank).
char32_t ScreenGlyph(uint8_t byte);

class Terminal {
 public:
  /// Takes the terminal on the standard input and output; nullptr with a one-line `problem`
  /// when they are not a terminal. Nothing is drawn before the first Show.
  static std::unique_ptr<Terminal> Open(std::string& problem);
  /// Leaves the alternate screen and puts the terminal's modes back.
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  /// The terminal's size in character cells.
  void Size(int& cols, int& rows) const;
  /// Shows `cells` (two bytes a cell, character then attribute, row by row, `cols` x `rows`)
  /// with the cursor at a 1-based position, hidden when that lies off the screen.
  void Show(const uint8_t* cells, int cols, int rows, int cursorCol, int cursorRow);
  /// Waits for a key.
  TerminalKey ReadKey();
  /// Sounds the terminal's bell.
  void Beep();

 private:
  Terminal() = default;
  void Start();
  short ColourPair(short foreground, short background);

  struct Screen;
  Screen* screen_ = nullptr;
  std::string saveCursor_, restoreCursor_;
  short pairs_[17][17] = {};
  short nextPair_ = 1;
};

}  // namespace dos
