/*
 * Matches keywords case-sensitively, either against a whole argument or at a cursor in longer
 * text.
 */
#include "lib/keyword.h"

#include <cstring>

bool MatchAbbreviation(const char* keyword, const char* argument, int minimum) {
  size_t length = std::strlen(argument);
  return length >= static_cast<size_t>(minimum) && length <= std::strlen(keyword) &&
         std::strncmp(keyword, argument, length) == 0;
}

bool MatchKeyword(const char* keyword, const char*& cursor, int minimum) {
  // Text beyond the common prefix stays for the caller: TUESDAY with minimum 2 takes three
  // characters of "TUE10:30" and leaves "10:30".
  if (std::strncmp(keyword, cursor, static_cast<size_t>(minimum)) != 0) return false;
  size_t common = 0;
  while (keyword[common] != '\0' && keyword[common] == cursor[common]) ++common;
  cursor += common;
  return true;
}

bool MatchKeyword(const char* keyword, char*& cursor, int minimum) {
  const char* p = cursor;
  bool matched = MatchKeyword(keyword, p, minimum);
  cursor += p - cursor;
  return matched;
}
