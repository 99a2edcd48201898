/*
 * Masks control bytes one for one, compared unsigned so bytes from 0x80 up survive.
 */
#include "platform/services/shown_text.h"

namespace dos {

std::string ShownText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = kControlPlaceholder;
  }
  return shown;
}

}  // namespace dos
