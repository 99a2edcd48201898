/*
 * Converts stored attribute values to and from a DOS attribute byte, and a file's time and size to
 * a comparable text. Decoding looks for a NUL first: without one the whole value must be hex text,
 * with one the binary record is tried before the text ahead of it.
 */
#include "platform/host/dos_attrib_xattr.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/services/byte_order.h"

namespace dos {

namespace {

bool ParseHex(const char* text, size_t length, uint8_t& attribute) {
  if (length >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2, length -= 2;
  // Eight digits fill the 32-bit value, so the loop cannot overflow; a bare "0x" is left empty and
  // fails here.
  if (length == 0 || length > 8) return false;
  uint32_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  attribute = static_cast<uint8_t>(value);
  return true;
}

// The binary form: the version follows the text, on an even offset where the writer aligns.
bool ParseBinary(const unsigned char* blob, size_t length, size_t textEnd, uint8_t& attribute) {
  // For "0x21" the NUL is at 4, so offsets 5 and 6 are tried; after an odd NUL position both are
  // the same.
  for (size_t at : {textEnd + 1, (textEnd + 2) & ~size_t{1}}) {
    if (at + 6 > length) continue;
    uint32_t version = LoadLe16(blob + at);
    if (version < 1 || version > 5 || LoadLe32(blob + at + 2) != version) continue;
    size_t field = at + 6 + (version == 1 ? 0 : 4);  // after version 1, a flags word comes first
    if (field + 4 > length) return false;
    attribute = static_cast<uint8_t>(LoadLe32(blob + field));
    return true;
  }
  return false;
}

}  // namespace

bool DecodeDosAttrib(const char* value, size_t length, uint8_t& attribute) {
  const char* nul = static_cast<const char*>(std::memchr(value, '\0', length));
  if (!nul) return ParseHex(value, length, attribute);
  size_t textEnd = static_cast<size_t>(nul - value);
  if (ParseBinary(reinterpret_cast<const unsigned char*>(value), length, textEnd, attribute))
    return true;
  // An empty text fails in ParseHex, so a value that starts with NUL counts only through its
  // binary record.
  return ParseHex(value, textEnd, attribute);
}

std::string EncodeArchiveRecord(const struct stat& st) {
  char text[64];
  std::snprintf(text, sizeof text, "%lld.%09ld %lld", static_cast<long long>(st.st_mtim.tv_sec),
                static_cast<long>(st.st_mtim.tv_nsec), static_cast<long long>(st.st_size));
  return text;
}

bool MatchesArchiveRecord(const char* value, size_t length, const struct stat& st) {
  // Text is compared, not numbers, so a change to the format above would make every record already
  // stored mismatch.
  return std::string_view(value, length) == EncodeArchiveRecord(st);
}

std::string EncodeDosAttrib(uint8_t attribute) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%x", attribute);
  return text;
}

}  // namespace dos
