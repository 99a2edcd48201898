#pragma once

#include <cstdint>

struct FoundEntry;

/// Writes the fixed-column listing line of `entry` to standard output, ending with `suffix`.
void PrintListingLine(const FoundEntry& entry, const char* suffix);

/// `value` with a comma between groups of three digits, in a static buffer that the next call
/// overwrites.
[[nodiscard]] const char* GroupDigits(uint64_t value);

/// As GroupDigits, padded on the left with blanks to `width` - 1 characters.
[[nodiscard]] const char* GroupDigitsPadded(uint64_t value, int width);
