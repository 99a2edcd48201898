#pragma once

// The console device of the program: the terminal that GUIDA runs in.

#include "help/console_device.h"
#include "platform/terminal/terminal.h"

namespace guida {

class TerminalDevice : public ConsoleDevice {
 public:
  explicit TerminalDevice(dos::Terminal& terminal) : terminal_(terminal) {}

  /// A blank screen of the terminal's size: what GUIDA draws goes to the alternate screen.
  DeviceScreen Initial() override;
  void Size(int& cols, int& rows) override { terminal_.Size(cols, rows); }
  void Show(const std::vector<Cell>& cells, int cols, int rows, int cursorCol,
            int cursorRow) override;
  DeviceKey WaitKey() override;
  void Beep() override { terminal_.Beep(); }
  /// The terminal's default colours stand for light grey on black.
  uint8_t DriverAttribute() override { return 0x07; }

 private:
  dos::Terminal& terminal_;
};

}  // namespace guida
