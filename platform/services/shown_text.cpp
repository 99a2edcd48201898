#include "platform/services/shown_text.h"

namespace dos {

std::string ShownText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown)
    if (IsControlByte(c)) c = kControlPlaceholder;
  return shown;
}

}  // namespace dos
