#pragma once

// The names of one FAT directory, read in one pass and then kept in step with every entry
// written to it, so that finding a name or a free slot costs a lookup, not a scan.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/fat/fat_entry.h"
#include "platform/fat/fat_long_name.h"
#include "platform/services/dos_name.h"

namespace dos {

/// An entry found in a directory, with the long-name slots that belong to it.
struct FoundSlot {
  EntrySlot slot;
  FatEntry entry;
  std::vector<EntrySlot> longNameSlots;
  std::string longName;  // UTF-8, "" when the slots before the entry hold no whole long name
};

/// Reads what the slot at a place of the directory holds now; false where it cannot.
using SlotReader = std::function<bool(uint32_t place, FatEntry& entry)>;

class DirectoryIndex {
 public:
  /// Takes the directory's next slot, in directory order, while it is read.
  void Add(const EntrySlot& slot, const FatEntry& entry);
  /// Takes a zeroed slot that the directory grew by, after every slot it had.
  void AddZeroed(const EntrySlot& slot);
  /// The named entries taken, in directory order, until Finish.
  const std::vector<FoundSlot>& listed() const { return listed_; }
  /// Gives every entry taken its name once the directory has been read: `names`, one for
  /// each of listed() (seen_names.h).
  void Finish(const std::vector<std::string>& names);
  /// False when the directory cannot be indexed: it is then scanned.
  bool usable() const { return usable_; }

  /// The entry seen under the name `key` as found when last seen (its bytes may have changed
  /// since), or nullptr: then no entry before the end mark has that name.
  const FoundSlot* Find(const NameKey& key) const;
  /// The name `seen` of the entry whose long name, or without one its 8.3 name, is `wanted` as
  /// LongNameKey gives it, as found when last seen; false when no entry has it.
  bool FindLongName(const std::string& wanted, NameKey& seen) const;
  /// True when an entry has `wanted` (as LongNameKey gives it) as its long name or as its
  /// stored 8.3 name.
  bool Takes(const std::string& wanted) const;
  /// The first free slot in directory order; false when there is none.
  bool FirstFree(EntrySlot& slot) const;
  /// The first `count` consecutive free slots in directory order; false when there are none.
  bool FreeRun(size_t count, std::vector<EntrySlot>& run);
  /// The lowest tail number N from 1 on for which FormAlias(parts, N) reaches no entry.
  unsigned FreeAliasNumber(const AliasParts& parts);
  /// True when `slot` is one of the directory's.
  bool Holds(const EntrySlot& slot) const {
    uint32_t place = 0;
    return FindPlace(slot, place);
  }
  const std::vector<EntrySlot>& slots() const { return slots_; }
  /// The place of `slot` in directory order (it must be one of the directory's).
  uint32_t PlaceOf(const EntrySlot& slot) const {
    return sectorPlaces_.at(slot.sector).first + slot.offset / kEntryBytes;
  }

  /// Follows the entry at `slot` from `before` to `after`, as written, reading the slots
  /// around it through `read`. False when the index can no longer follow (it must be read
  /// again). The entries whose long names changed are read again by Settle.
  bool Update(const EntrySlot& slot, const FatEntry& before, const FatEntry& after,
              const SlotReader& read);
  /// Ends a pass of Updates over slots written together: reads again, once each, the entries
  /// that long-name slots written lead to, unless the pass has just taken them as they stand.
  /// False when the index can no longer follow.
  bool Settle(const SlotReader& read);

 private:
  // Appends `slot` to the directory order.
  uint32_t Place(const EntrySlot& slot);
  // The place of `slot`; false when it is none of the directory's.
  bool FindPlace(const EntrySlot& slot, uint32_t& place) const;
  static bool IsNamed(const FatEntry& entry) {
    return !entry.IsFree() && !entry.IsLongName() && !entry.IsLabel();
  }
  static bool IsLiveLongName(const FatEntry& entry) {
    return entry.IsLongName() && !entry.IsFree();
  }
  // The named entry at `place` with the long-name slots before it, as a full read finds it;
  // false when they cannot be read or run longer than any long name.
  bool Collect(uint32_t place, const FatEntry& entry, const SlotReader& read,
               FoundSlot& found) const;
  // Takes the entry at `place` (before the end mark) under its own key; false on a clash.
  bool Take(uint32_t place, const FatEntry& entry, const SlotReader& read);
  // Reads again the long name of the named entry, if any, that the long-name slots from
  // `place` on lead to, unless this pass has taken it.
  bool Renamed(uint32_t place, const SlotReader& read);
  // Moves the end mark on from `place`, taking the entries it no longer hides.
  bool MoveEnd(uint32_t place, const SlotReader& read);
  // True when this pass has taken the entry at `place` as it stands.
  bool TakenInPass(uint32_t place) const {
    return std::find(takenPlaces_.begin(), takenPlaces_.end(), place) != takenPlaces_.end();
  }
  // A named entry with, once the long names are known, the LongNameKey of the name it is
  // shown under and of its stored 8.3 name, each folded once.
  struct Named : FoundSlot {
    mutable std::string shownKey;
    mutable std::string storedKey;
  };

  void Erase(std::map<NameKey, Named>::iterator at);
  void Insert(const NameKey& key, FoundSlot found);
  void KnowLongNames() const;
  // Notes that the slot at `place` is free now.
  void Freed(uint32_t place, const EntrySlot& slot);
  void AddLongKeys(const NameKey& key, const Named& named) const;
  void RemoveLongKeys(const NameKey& key, const Named& named) const;

  std::vector<EntrySlot> slots_;  // every slot, in directory order
  // Where each sector's slots lie in that order (a sector's slots come one after another):
  // the place of its first slot, and how many it gave.
  struct SectorPlaces {
    uint32_t first = 0;
    uint32_t count = 0;
  };
  std::unordered_map<uint32_t, SectorPlaces> sectorPlaces_;
  std::map<uint32_t, EntrySlot> free_;  // free slots by place
  // By length: the place before which no run of that many free slots starts.
  std::map<size_t, uint32_t> runFloor_;
  std::map<NameKey, Named> named_;  // the named entries before the end mark, by seen name
  std::vector<FoundSlot> listed_;   // while reading: the named entries, in order
  // Made when first asked for, then kept in step: the named entries by LongNameKey of their
  // long names (without one, their seen 8.3 names), and the LongNameKey of every long name and
  // stored 8.3 name.
  mutable std::unordered_map<std::string, std::set<NameKey>> byLongName_;
  mutable std::unordered_multiset<std::string> taken_;
  mutable bool longNamesKnown_ = false;
  // By alias extension and base: the tail number below which every alias is taken.
  std::map<std::pair<std::string, std::string>, unsigned> aliasFloor_;
  // Every entry is seen under its stored name: no lower-case bytes and no name held twice, so
  // that a written entry can be followed by its key.
  bool plain_ = true;
  uint32_t end_ = UINT32_MAX;  // the place of the first end mark
  bool usable_ = true;
  // While reading: the long-name slots just before, with their checksums, as a name search
  // sees them.
  std::vector<std::pair<EntrySlot, uint8_t>> run_;
  LongNameRun name_;
  // In the pass of Updates before Settle: the places after long-name slots written, and the
  // places of the entries taken.
  std::vector<uint32_t> renamed_;
  std::vector<uint32_t> takenPlaces_;
};

}  // namespace dos
