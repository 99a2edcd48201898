#pragma once

// Long names compared as the systems that store them compare: ignoring case through Unicode's
// simple case folding of the 16-bit characters (the characters a long name can hold), so that
// "Ärger.txt" and "ärger.txt" are one name.

#include <string>
#include <string_view>

namespace dos {

/// The character `c` folded: its simple case folding where it lies in the 16-bit range and has
/// one, else `c` itself.
char32_t FoldCase(char32_t c);

/// The UTF-8 text `name` with every character folded; two long names are one name when their
/// folded forms are equal. Bytes that are not well-formed UTF-8 are kept as they are.
std::string FoldLongName(std::string_view name);

/// True when the long names `a` and `b` (UTF-8) are one name ignoring case.
bool SameLongName(std::string_view a, std::string_view b);

}  // namespace dos
