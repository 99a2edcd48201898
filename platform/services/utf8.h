#pragma once

// UTF-8, the form of host names and of what the programs write to a terminal.

#include <string>
#include <string_view>

namespace dos {

/// Appends the UTF-8 form of the character `c` to `out`.
void AppendUtf8(char32_t c, std::string& out);

/// The character that starts at `at` in `text`, with `at` moved past it; 0 for a byte that
/// begins no well-formed sequence (an overlong form, a surrogate half, a cut sequence), with
/// `at` moved past that byte alone.
char32_t NextUtf8(std::string_view text, size_t& at);

}  // namespace dos
