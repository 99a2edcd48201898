/*
 * Edits and searches zero-terminated strings. The editing functions work in the caller's buffer
 * and are given no size, so the caller must provide room for what InsertText adds.
 */
#include "lib/text.h"

#include <cctype>
#include <cstring>

#include "platform/services/code_page.h"

char UpperChar(char c) {
  // The cast keeps characters from 0x80 up from arriving as negative values.
  return static_cast<char>(dos::UpperChar(static_cast<unsigned char>(c)));
}

void UpperCase(char* text) {
  for (; *text != '\0'; ++text) *text = UpperChar(*text);
}

char LastChar(const char* text) {
  size_t length = std::strlen(text);
  return length == 0 ? '\0' : text[length - 1];
}

void InsertText(char* text, const char* insert) {
  if (text == nullptr || insert == nullptr) return;
  size_t insertLength = std::strlen(insert);
  // The tail moves first, terminator included, to open the gap that the copy then fills.
  std::memmove(text + insertLength, text, std::strlen(text) + 1);
  std::memcpy(text, insert, insertLength);
}

void DeleteChars(char* position, int n) {
  if (n <= 0) return;
  size_t length = std::strlen(position);
  size_t count = static_cast<size_t>(n) < length ? static_cast<size_t>(n) : length;
  std::memmove(position, position + count, length - count + 1);
}

const char* FindLast(const char* text, const char* part) {
  size_t textLength = std::strlen(text);
  size_t partLength = std::strlen(part);
  if (partLength > textLength) return nullptr;
  // Testing before decrementing lets the unsigned index reach 0 without wrapping; with equal
  // lengths only offset 0 is tried.
  for (size_t at = textLength - partLength + 1; at-- > 0;)
    if (std::memcmp(text + at, part, partLength) == 0) return text + at;
  return nullptr;
}

char* FindLast(char* text, const char* part) {
  return const_cast<char*>(FindLast(static_cast<const char*>(text), part));
}
