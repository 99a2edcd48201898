/*
 * Converts names between their spelled form and the 11-byte key of a directory entry, and copies
 * whole entries in and out of sector buffers. MakeNameKey checks and upper-cases a path component,
 * then hands it to SpreadNameKey for the column layout; KeyName goes the other way. Nothing here
 * keeps state between calls, and entries are handled as copies, so a change reaches a sector
 * buffer only through StoreEntryAt.
 */
#include "platform/fat/fat_entry.h"

#include <algorithm>
#include <cstring>

#include "platform/services/code_page.h"
#include "platform/services/dos_name.h"

namespace dos {

namespace {

// A first name byte of 0xE5 is stored as 0x05, since 0xE5 marks a free slot.
constexpr uint8_t kStoredE5 = 0x05;

}  // namespace

NameKey FatEntry::key() const {
  NameKey key;
  std::memcpy(key.data(), bytes, 11);
  return key;
}

void FatEntry::setKey(const NameKey& key) {
  std::memcpy(bytes, key.data(), 11);
}

std::string FatEntry::Name() const {
  return KeyName(key());
}

bool MakeNameKey(std::string_view component, NameKey& key) {
  size_t dot = component.find('.');
  std::string_view base = component.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? "" : component.substr(dot + 1);
  // An empty base refuses "", ".", ".." and ".TXT"; a second dot refuses "A.B.C".
  if (base.empty() || ext.find('.') != std::string_view::npos) return false;
  // The upper-cased base and extension joined by a dot, without allocating: a name key is
  // made for every lookup.
  char upper[8 + 1 + 3];
  size_t length = 0;
  auto append = [&](std::string_view part) {
    for (char c : part)
      upper[length++] = static_cast<char>(UpperChar(static_cast<unsigned char>(c)));
  };
  // The cuts keep the total within the 12 bytes of `upper`: "longfilename.html" becomes
  // "LONGFILE.HTM".
  append(base.substr(0, 8));
  upper[length++] = '.';
  append(ext.substr(0, 3));
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(upper[i]);
    // Bytes from 0x80 up pass whatever IsNameChar says; on refusal `key` is left untouched.
    if (c != '.' && !IsNameChar(c) && c < 0x80) return false;
  }
  key = SpreadNameKey(std::string_view(upper, length));
  return true;
}

bool SameNameKey(const NameKey& a, const NameKey& b) {
  return UpperNameKey(a) == UpperNameKey(b);
}

NameKey UpperNameKey(const NameKey& key) {
  NameKey upper = key;
  for (uint8_t& c : upper) c = UpperChar(c);
  return upper;
}

std::string KeyName(const NameKey& key) {
  std::string base(key.begin(), key.begin() + 8);
  std::string ext(key.begin() + 8, key.end());
  // Undoes the substitution that SpreadNameKey makes for a first byte of 0xE5.
  if (static_cast<uint8_t>(base[0]) == kStoredE5) base[0] = '\xE5';
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  return ext.empty() ? base : base + "." + ext;
}

NameKey SpreadNameKey(std::string_view name) {
  ShortNameColumns columns = SpreadShortName(name);
  NameKey key;
  std::copy(columns.begin(), columns.end(), key.begin());
  if (key[0] == kEntryDeleted) key[0] = kStoredE5;
  return key;
}

uint8_t LongNameChecksum(const NameKey& key) {
  uint8_t sum = 0;
  // Rotates the sum right by one bit, then adds the byte modulo 256: after 'A' (0x41), 'B' gives
  // 0xA0 + 0x42 = 0xE2.
  for (uint8_t c : key) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + c);
  return sum;
}

FatEntry MakeEntry(const NameKey& key, uint8_t attribute, uint16_t date, uint16_t time) {
  FatEntry entry;
  entry.setKey(key);
  entry.setAttribute(attribute);
  entry.setStamp(date, time);
  return entry;
}

FatEntry EntryAt(const uint8_t* sector, uint32_t offset) {
  FatEntry entry;
  // The caller keeps `offset` + 32 within the sector.
  std::memcpy(entry.bytes, sector + offset, kEntryBytes);
  return entry;
}

void StoreEntryAt(uint8_t* sector, uint32_t offset, const FatEntry& entry) {
  std::memcpy(sector + offset, entry.bytes, kEntryBytes);
}

}  // namespace dos
