#pragma once

// Long names as other systems store them in front of a short entry: up to 20 slots of 13
// UCS-2 characters, the last part of the name first on the disk (its ordinal marked with
// 0x40), each slot carrying the checksum of the short name it belongs to.

#include <string>
#include <string_view>
#include <vector>

#include "platform/fat/fat_entry.h"

namespace dos {

/// A long name takes at most this many slots.
inline constexpr size_t kMaxLongNameSlots = 20;

/// The slots met in a directory since the last short entry, in disk order; tells whether they
/// form the long name of the short entry that follows them.
class LongNameRun {
 public:
  /// Takes the next slot of the directory, which lies at `at`: a long-name slot continues the
  /// run or, where it cannot, starts a new one or leaves none; any other slot ends the run.
  void Add(const FatEntry& slot, const EntrySlot& at = {});
  /// True when the run is the whole long name of the short entry with `key` that follows it:
  /// every slot from the one that holds the name's end, each with that entry's checksum.
  bool Completes(const NameKey& key) const;
  /// The long name (UTF-8) of the short entry with `key` that follows the run; "" when the
  /// run is not that entry's whole long name (a slot missing, another checksum, bad text).
  std::string NameFor(const NameKey& key) const;
  /// Where the run's slots lie, in disk order, as Add was told.
  const std::vector<EntrySlot>& places() const { return places_; }

 private:
  std::vector<FatEntry> slots_;
  std::vector<EntrySlot> places_;  // beside slots_
  uint8_t expected_ = 0;  // the ordinal the next slot must carry; 0 when the run is complete
};

/// The slots (in disk order) that store `name` (UTF-8) for the short name `key`; false when
/// `name` cannot be a long name: empty, longer than 255 characters, not UTF-8, beyond the
/// 16-bit characters, holding a control character or one of " * / : < > ? \\ |, or ending in a
/// blank or a dot.
bool EncodeLongName(std::string_view name, const NameKey& key, std::vector<FatEntry>& slots);

/// The form in which long names are compared: `name` case-folded (FoldLongName), so that two
/// names are one ignoring case wherever Unicode pairs the letters.
std::string LongNameKey(std::string_view name);

}  // namespace dos
