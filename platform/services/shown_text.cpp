#include "platform/services/shown_text.h"

#include "platform/services/code_page.h"

namespace dos {

namespace {

std::string Replaced(std::string_view text, bool keepNoCharacter) {
  std::string shown(text);
  for (char& c : shown) {
    bool kept = keepNoCharacter && static_cast<unsigned char>(c) == kNoCharacter;
    if (IsControlByte(c) && !kept) c = kControlPlaceholder;
  }
  return shown;
}

}  // namespace

std::string ShownText(std::string_view text) {
  return Replaced(text, false);
}

std::string ShownArgument(std::string_view text) {
  return Replaced(text, true);
}

}  // namespace dos
