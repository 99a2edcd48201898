#pragma once

// In-place routines on terminated texts.

#include <cstddef>

/// Room for every path, filespec, name list and argument: 255 characters and the terminator.
inline constexpr size_t kTextSize = 256;

/// `c` in upper case by the code page's case map (names are single-byte PC texts).
char UpperChar(char c);

/// Upper-cases `text` in place.
void UpperCase(char* text);

/// The last character of `text`, or 0 for an empty text.
char LastChar(const char* text);

/// Moves `text` right and puts `insert` in front; nothing happens when either is null. The
/// caller's buffer must have room for both.
void InsertText(char* text, const char* insert);

/// Removes `n` characters at `position`, or all to the end if fewer remain.
void DeleteChars(char* position, int n);

/// The last position at which `part` occurs in `text` (occurrences may overlap), or null.
[[nodiscard]] char* FindLast(char* text, const char* part);
[[nodiscard]] const char* FindLast(const char* text, const char* part);
