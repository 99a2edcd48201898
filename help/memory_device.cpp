/*
 * Plays a console from a script: WaitKey hands out the queued keys in order, and a queued resize
 * changes the size that Size reports at the moment its key is taken.
 */
#include "help/memory_device.h"

#include <stdexcept>

namespace guida {

MemoryDevice::MemoryDevice(int cols, int rows) : cols_(cols), rows_(rows) {
  initial.cols = cols;
  initial.rows = rows;
  initial.cells.assign(static_cast<size_t>(cols) * rows, Cell{});
}

void MemoryDevice::Paint(int col, int row, const std::string& text, uint8_t attribute) {
  for (char c : text) {
    // Cells run row by row: on 80 columns, column 3 of row 2 is cell 82.
    initial.cells[(row - 1) * initial.cols + (col - 1)] = {static_cast<uint8_t>(c), attribute};
    ++col;
  }
}

void MemoryDevice::Type(const std::string& text) {
  for (char c : text) Key(static_cast<uint8_t>(c));
}

DeviceKey MemoryDevice::WaitKey() {
  if (keys_.empty()) throw std::runtime_error("the key script ran out");
  Queued next = keys_.front();
  keys_.pop_front();
  if (next.key.scan == kScanResize) cols_ = next.cols, rows_ = next.rows;
  return next.key;
}

}  // namespace guida
