#include "platform/services/shown_text.h"

#include <unistd.h>

#include <cerrno>

#include "platform/services/code_page.h"
#include "platform/services/utf8.h"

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

/// The controls of the programs' own texts: columns, line ends, a progress line, a warning's
/// bell.
bool IsLayoutControl(char32_t c) {
  return c == '\t' || c == '\n' || c == '\r' || c == '\a';
}

bool IsShownCharacter(char32_t c) {
  if (c < 0x20) return IsLayoutControl(c);
  return c != 0x7F && !(c >= 0x80 && c < 0xA0);
}

}  // namespace

std::string ShownText(std::string_view text) {
  return Replaced(text, false);
}

std::string ShownArgument(std::string_view text) {
  return Replaced(text, true);
}

std::string TerminalText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    size_t start = at;
    // A byte that begins no character comes as 0, and is shown as NUL is.
    char32_t c = NextUtf8(text, at);
    if (IsShownCharacter(c))
      shown.append(text.substr(start, at - start));
    else
      shown.push_back(kControlPlaceholder);
  }
  return shown;
}

bool WriteToTerminal(int fd, std::string_view text) {
  std::string shown = TerminalText(text);
  for (size_t done = 0; done < shown.size();) {
    ssize_t n = write(fd, shown.data() + done, shown.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace dos
