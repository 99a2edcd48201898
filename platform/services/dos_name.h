#pragma once

// DOS 8.3 names: which names are valid, how a name spreads into the columns of a key, and how
// find-first matches a pattern against a name.

#include <array>
#include <string>
#include <string_view>

namespace dos {

/// True when the byte `c` may stand in a DOS name (upper-case letters, digits,
/// ! # $ % & ' ( ) - @ ^ _ ` { } ~ and the code page's characters from 0x80 on). Lower-case
/// ASCII letters and blanks do not.
bool IsNameChar(unsigned char c);

/// True when `name` is a valid upper-case 8.3 name: 1 to 8 name characters, optionally a dot
/// and 1 to 3 more.
bool IsValidShortName(std::string_view name);

/// True when `name` holds `*` or `?`.
bool HasWildcards(std::string_view name);

/// True when `pattern` is an 8.3 name in which `*` and `?` may also stand.
bool IsValidPattern(std::string_view pattern);

/// `text` (code page bytes) with its letters in upper case, as the code page pairs them.
std::string UpperCase(std::string_view text);

/// The parts of an alias BASE~N.EXT made from a long name: its base (at most 8 characters,
/// never empty) and extension (at most 3) in the code page, upper case.
struct AliasParts {
  std::string base;
  std::string ext;
};

/// The alias parts of the long name `longName` (UTF-8): leading dots dropped, the extension
/// after the last dot, blanks and dots left out, letters upper-cased, other characters that no
/// DOS name holds (a run of characters the code page lacks counting as one) turned into `_`.
AliasParts AliasPartsOf(std::string_view longName);

/// Tail numbers of aliases stay below this.
inline constexpr unsigned kAliasNumberLimit = 1000000;

/// The alias with the tail number `number`: the base cut so that "~N" fits in 8 characters.
std::string FormAlias(const AliasParts& parts, unsigned number);

/// True when the DOS name `name` is an alias that FormAlias makes from `longName`'s parts.
bool IsAliasOf(std::string_view name, std::string_view longName);

/// The 11 columns of an 8.3 name: the base's 8, then the extension's 3, blank-padded.
using ShortNameColumns = std::array<char, 11>;

/// `name` spread into its columns as DOS builds a directory search key: its characters fill the
/// columns in turn, a '.' moves on to column 8 (so a base longer than 8 is overwritten by the
/// extension, or without one runs on into the extension's columns), and the columns end at 11;
/// "." and ".." stand in the base's columns. For a valid 8.3 name: its base, then its extension.
ShortNameColumns SpreadShortName(std::string_view name);

/// True when `name` matches `pattern` as DOS find-first compares them: both are spread into
/// their columns (SpreadShortName), `*` fills the rest of its field with `?`, and `?` matches any
/// character or the padding (so "A?" matches "A" and "AB", and "*" only names without an
/// extension). "." and ".." match as names whose first field is the dots.
bool MatchShortName(std::string_view pattern, std::string_view name);

/// True when MatchShortName(`pattern`, name) holds for every name (as for "*.*").
bool MatchesEveryName(std::string_view pattern);

}  // namespace dos
