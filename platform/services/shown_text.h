#pragma once

// Text shown on the terminal: a name read from a disk image may hold control characters (ESC,
// BEL, BS ...), which would act on the terminal instead of being seen. Each is shown as one
// placeholder, everywhere a program writes a name or a path.

#include <string>
#include <string_view>

namespace dos {

/// What a control character (0x00 to 0x1F, 0x7F) of a name is shown as: it can stand in no
/// DOS name, and as a wildcard it selects the name again.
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

}  // namespace dos
