#pragma once

// The names of one FAT directory, read in one pass and then kept in step with every entry
// written to it, so that finding a name or a free slot costs a lookup, not a scan.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/fat/fat_entry.h"
#include "platform/fat/fat_long_name.h"

namespace dos {

/// Where a directory entry lives: its sector and byte offset within the sector.
struct EntrySlot {
  uint32_t sector = 0;
  uint32_t offset = 0;
  bool operator<(const EntrySlot& other) const {
    return sector != other.sector ? sector < other.sector : offset < other.offset;
  }
  bool operator==(const EntrySlot& other) const = default;
};

/// An entry found in a directory, with the long-name slots that belong to it.
struct FoundSlot {
  EntrySlot slot;
  FatEntry entry;
  std::vector<EntrySlot> longNameSlots;
  std::string longName;  // UTF-8, "" when the slots before the entry hold no whole long name
};

class DirectoryIndex {
 public:
  /// Takes the directory's next slot, in directory order, while it is read.
  void Add(const EntrySlot& slot, const FatEntry& entry);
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
  /// The first free slot in directory order; false when there is none.
  bool FirstFree(EntrySlot& slot) const;
  /// True when `slot` is one of the directory's.
  bool Holds(const EntrySlot& slot) const { return place_.count(slot) != 0; }
  const std::vector<EntrySlot>& slots() const { return slots_; }
  /// The place of `slot` in directory order (it must be one of the directory's).
  uint32_t PlaceOf(const EntrySlot& slot) const { return place_.at(slot); }

  /// Follows the entry at `slot` from `before` to `after`, as written; `next` is what the slot
  /// after it holds now. False when the index can no longer follow (it must be read again).
  bool Update(const EntrySlot& slot, const FatEntry& before, const FatEntry& after,
              const FatEntry* previous, const FatEntry* next);

 private:
  static bool IsNamed(const FatEntry& entry) {
    return !entry.IsFree() && !entry.IsLongName() && !entry.IsLabel();
  }

  std::vector<EntrySlot> slots_;         // every slot, in directory order
  std::map<EntrySlot, uint32_t> place_;  // each slot's place in that order
  std::map<uint32_t, EntrySlot> free_;   // free slots by place
  std::map<NameKey, FoundSlot> named_;   // the named entries before the end mark, by seen name
  std::vector<FoundSlot> listed_;        // while reading: the named entries, in order
  // The named entries by LongNameKey of their long names, made when first asked for after the
  // names changed.
  mutable std::map<std::string, NameKey> byLongName_;
  mutable bool longNamesKnown_ = false;
  // Every entry is seen under its stored name: no lower-case bytes and no name held twice, so
  // that a written entry can be followed by its key.
  bool plain_ = true;
  uint32_t end_ = UINT32_MAX;  // the place of the first end mark
  bool usable_ = true;
  // While reading: the long-name slots just before, with their checksums, as a name search
  // sees them.
  std::vector<std::pair<EntrySlot, uint8_t>> run_;
  LongNameRun name_;
};

}  // namespace dos
