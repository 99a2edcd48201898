#pragma once

// 32-byte FAT directory entries: their fields, 8.3 name keys, and the long-name slots that
// other systems write before an entry.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fat/fat_layout.h"
#include "platform/services/byte_order.h"

namespace dos {

/// The 11 bytes of an entry's blank-padded name and extension.
using NameKey = std::array<uint8_t, 11>;

inline constexpr uint8_t kEntryEnd = 0x00;      // first name byte: no further entries
inline constexpr uint8_t kEntryDeleted = 0xE5;  // first name byte: a free slot
inline constexpr uint8_t kAttrLongName = 0x0F;  // the attribute of a long-name slot
/// Bytes of one directory entry; a directory sector holds a whole number of them.
inline constexpr uint32_t kEntryBytes = 32;

/// Where a directory entry lives: its sector and byte offset within the sector.
struct EntrySlot {
  uint32_t sector = 0;
  uint32_t offset = 0;
  bool operator<(const EntrySlot& other) const {
    return sector != other.sector ? sector < other.sector : offset < other.offset;
  }
  bool operator==(const EntrySlot& other) const = default;
};

/// One raw directory entry.
struct FatEntry {
  uint8_t bytes[32] = {};

  uint8_t attribute() const { return bytes[11]; }
  uint16_t time() const { return Word(22); }
  uint16_t date() const { return Word(24); }
  /// The first cluster; FAT32 keeps its high word at offset 20.
  uint32_t startCluster(FatType type) const {
    return type == FatType::kFat32 ? Word(26) | uint32_t{Word(20)} << 16 : Word(26);
  }
  uint32_t size() const { return LoadLe32(bytes + 28); }
  void setAttribute(uint8_t a) { bytes[11] = a; }
  void setStamp(uint16_t date, uint16_t time) { SetWord(24, date), SetWord(22, time); }
  void setStartCluster(uint32_t c, FatType type) {
    SetWord(26, static_cast<uint16_t>(c));
    if (type == FatType::kFat32) SetWord(20, static_cast<uint16_t>(c >> 16));
  }
  void setSize(uint32_t s) { StoreLe32(bytes + 28, s); }
  /// Frees the slot the way a deletion does: only the first name byte changes.
  void markDeleted() { bytes[0] = kEntryDeleted; }
  NameKey key() const;
  void setKey(const NameKey& key);

  bool IsEnd() const { return bytes[0] == kEntryEnd; }
  bool IsFree() const { return bytes[0] == kEntryEnd || bytes[0] == kEntryDeleted; }
  bool IsLongName() const { return (attribute() & 0x3F) == kAttrLongName; }
  bool IsLabel() const { return !IsLongName() && (attribute() & 0x08); }
  bool IsDirectory() const { return !IsLongName() && (attribute() & 0x10); }
  bool IsDotEntry() const { return bytes[0] == '.'; }
  /// The name as DOS reports it: "NOTES.TXT", "README", "." or "..".
  std::string Name() const;

 private:
  uint16_t Word(int at) const { return LoadLe16(bytes + at); }
  void SetWord(int at, uint16_t v) { StoreLe16(bytes + at, v); }
};

/// The key under which DOS stores the name `component`: the base cut to 8 characters and the
/// extension to 3, blank-padded. False when it holds a character that no DOS name may hold.
bool MakeNameKey(std::string_view component, NameKey& key);

/// True when two keys name one entry: equal once both are upper-cased in the code page (a
/// disk written under another code page, or by another system, may hold lower-case letters).
bool SameNameKey(const NameKey& a, const NameKey& b);

/// `key` with its letters upper-cased in the code page.
NameKey UpperNameKey(const NameKey& key);

/// The name that `key` spells as it stands: "NOTES.TXT", "README", "." or "..".
std::string KeyName(const NameKey& key);

/// The key of `name` taken as it stands: its columns as SpreadShortName gives them, a first
/// byte 0xE5 stored as 0x05. For a valid upper-case 8.3 name this is MakeNameKey's key.
NameKey SpreadNameKey(std::string_view name);

/// The checksum of a short name that its long-name slots carry.
uint8_t LongNameChecksum(const NameKey& key);

/// A fresh entry: the key, attribute and stamp, no clusters.
FatEntry MakeEntry(const NameKey& key, uint8_t attribute, uint16_t date, uint16_t time);

/// The entry at byte `offset` of the directory sector `sector`.
FatEntry EntryAt(const uint8_t* sector, uint32_t offset);

/// Stores `entry` at byte `offset` of the directory sector `sector`.
void StoreEntryAt(uint8_t* sector, uint32_t offset, const FatEntry& entry);

}  // namespace dos
