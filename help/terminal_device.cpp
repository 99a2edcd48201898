/*
 * Passes screens and keys between the console and the terminal, translating the resize code on the
 * way.
 */
#include "help/terminal_device.h"

namespace guida {

// Show hands the cells over as plain bytes, so padding or a wider field would shift everything
// after the first cell.
static_assert(sizeof(Cell) == 2, "a cell is a character byte and an attribute byte");

DeviceScreen TerminalDevice::Initial() {
  DeviceScreen screen;
  terminal_.Size(screen.cols, screen.rows);
  screen.cells.assign(static_cast<size_t>(screen.cols) * screen.rows, Cell{});
  return screen;
}

void TerminalDevice::Show(const std::vector<Cell>& cells, int cols, int rows, int cursorCol,
                          int cursorRow) {
  terminal_.Show(reinterpret_cast<const uint8_t*>(cells.data()), cols, rows, cursorCol, cursorRow);
}

DeviceKey TerminalDevice::WaitKey() {
  dos::TerminalKey key = terminal_.ReadKey();
  return {key.character, key.scan == dos::kScanTerminalResized ? kScanResize : key.scan};
}

}  // namespace guida
