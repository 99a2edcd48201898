#pragma once

// The two rules by which keywords and their abbreviations are recognised.

/// True when `argument` is a prefix of `keyword` at least `minimum` characters long.
[[nodiscard]] bool MatchAbbreviation(const char* keyword, const char* argument, int minimum);

/// True when the text at `cursor` begins with the first `minimum` characters of `keyword`;
/// then advances the cursor over the longest common prefix of keyword and text.
[[nodiscard]] bool MatchKeyword(const char* keyword, const char*& cursor, int minimum);
[[nodiscard]] bool MatchKeyword(const char* keyword, char*& cursor, int minimum);
