#pragma once

// Text toward the terminal. A name read from a disk image or a host directory may hold control
// characters (ESC, BEL, BS, CSI ...) or bytes that are no UTF-8, which would act on the
// terminal or garble it instead of being seen. Everything the programs write to the standard
// output and error streams passes TerminalText on its way out, whatever its origin; names and
// paths are also passed through ShownText where a program writes them, so that not even a line
// end or a tab inside a name reaches the output as one.

#include <string>
#include <string_view>

namespace dos {

/// What a control character, or a byte that no character begins, is shown as: it can stand in
/// no DOS name, and as a wildcard it selects the name again.
inline constexpr char kControlPlaceholder = '?';

/// True for a control byte of the code page: 0x00 to 0x1F and 0x7F (which also stands for a
/// character that the code page lacks). None may stand in a name.
constexpr bool IsControlByte(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

/// `text` with every control character replaced by kControlPlaceholder.
std::string ShownText(std::string_view text);

/// A command-line argument as ShownText shows it, except that 0x7F, which stands there for a
/// character that the code page lacks, is kept: the output shows it as the replacement
/// character.
std::string ShownArgument(std::string_view text);

/// `text` (UTF-8) as it may reach the terminal: each C0 control but the tab, line end,
/// carriage return and bell that the programs' own texts use, DEL, each C1 control (U+0080 to
/// U+009F) and each byte that is no part of well-formed UTF-8 becomes kControlPlaceholder.
std::string TerminalText(std::string_view text);

/// Writes `text` (UTF-8) through TerminalText to the host's file descriptor `fd`, all of it;
/// false when the host refuses the write.
[[nodiscard]] bool WriteToTerminal(int fd, std::string_view text);

}  // namespace dos
