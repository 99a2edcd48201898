#pragma once

// A console device in memory: a screen given in advance, keys from a script, and a count of
// bells, for tests of the screens above the console.

#include <deque>
#include <string>
#include <vector>

#include "help/console_device.h"

namespace guida {

/// The screen as it was shown while the program waited for a key.
struct Frame {
  std::vector<Cell> cells;
  int cols = 0, rows = 0;
  int cursorCol = 0, cursorRow = 0;
};

class MemoryDevice : public ConsoleDevice {
 public:
  /// A blank screen of `cols` x `rows` in attribute 0x07, cursor at (1, 1).
  MemoryDevice(int cols, int rows);

  /// Writes `text` into the initial screen at an absolute 1-based position.
  void Paint(int col, int row, const std::string& text, uint8_t attribute = 0x07);
  /// Queues a character key.
  void Key(uint8_t character) { keys_.push_back({{character, 0}, 0, 0}); }
  /// Queues a key that has no character (0 and its scan code).
  void Scan(uint8_t scan) { keys_.push_back({{0, scan}, 0, 0}); }
  /// Queues each character of `text` as a key.
  void Type(const std::string& text);
  /// Queues a change of the screen's size to `cols` x `rows`.
  void ResizeTo(int cols, int rows) { keys_.push_back({{0, kScanResize}, cols, rows}); }

  DeviceScreen Initial() override { return initial; }
  void Size(int& cols, int& rows) override { cols = cols_, rows = rows_; }
  /// Keeps the screen as a frame: frames[k] is what was shown when the k-th key was awaited.
  void Show(const std::vector<Cell>& cells, int cols, int rows, int cursorCol,
            int cursorRow) override {
    frames.push_back({cells, cols, rows, cursorCol, cursorRow});
  }
  /// The next queued key; running out of keys is a fault of the test, so this throws.
  DeviceKey WaitKey() override;
  void Beep() override { ++beeps; }
  uint8_t DriverAttribute() override { return driverAttribute; }

  DeviceScreen initial;
  uint8_t driverAttribute = 0x07;
  int beeps = 0;
  std::vector<Frame> frames;

 private:
  struct Queued {
    DeviceKey key;
    int cols, rows;  // the new size of a resize
  };
  std::deque<Queued> keys_;
  int cols_, rows_;
};

}  // namespace guida
