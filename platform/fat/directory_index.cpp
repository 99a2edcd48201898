#include "platform/fat/directory_index.h"

#include <algorithm>

#include "platform/services/code_page.h"

namespace dos {

uint32_t DirectoryIndex::Place(const EntrySlot& slot) {
  auto at = static_cast<uint32_t>(slots_.size());
  slots_.push_back(slot);
  uint32_t index = slot.offset / kEntryBytes;
  SectorPlaces& places =
      sectorPlaces_.try_emplace(slot.sector, SectorPlaces{at - index, 0}).first->second;
  places.count = index + 1;
  return at;
}

bool DirectoryIndex::FindPlace(const EntrySlot& slot, uint32_t& place) const {
  auto at = sectorPlaces_.find(slot.sector);
  if (at == sectorPlaces_.end() || slot.offset % kEntryBytes != 0 ||
      slot.offset / kEntryBytes >= at->second.count)
    return false;
  place = at->second.first + slot.offset / kEntryBytes;
  return true;
}

void DirectoryIndex::Add(const EntrySlot& slot, const FatEntry& entry) {
  uint32_t at = Place(slot);
  if (entry.IsFree()) free_[at] = slot;
  if (end_ != UINT32_MAX) return;
  if (entry.IsEnd()) {
    end_ = at;
    return;
  }
  // As a search for one name sees each entry: the long-name slots just before it that carry
  // its checksum, and the long name they spell.
  if (IsNamed(entry)) {
    NameKey key = entry.key();
    uint8_t checksum = LongNameChecksum(key);
    FoundSlot found{slot, entry, {}, name_.NameFor(key)};
    for (const auto& [longSlot, sum] : run_)
      if (sum == checksum) found.longNameSlots.push_back(longSlot);
    listed_.push_back(std::move(found));
  }
  name_.Add(entry);
  if (entry.bytes[0] == kEntryDeleted || !entry.IsLongName())
    run_.clear();
  else
    run_.emplace_back(slot, entry.bytes[13]);
}

void DirectoryIndex::AddZeroed(const EntrySlot& slot) {
  uint32_t at = Place(slot);
  Freed(at, slot);
  if (end_ == UINT32_MAX) end_ = at;
}

void DirectoryIndex::Finish(const std::vector<std::string>& names) {
  for (size_t i = 0; i < listed_.size() && i < names.size(); ++i) {
    NameKey seen = SpreadNameKey(names[i]);
    plain_ = plain_ && seen == listed_[i].entry.key();
    if (!named_.emplace(seen, Named{std::move(listed_[i]), {}, {}}).second) usable_ = false;
  }
  listed_.clear();
}

const FoundSlot* DirectoryIndex::Find(const NameKey& key) const {
  auto at = named_.find(key);
  return at == named_.end() ? nullptr : &at->second;
}

namespace {

// More long-name slots in a row than any long name takes, with room for stale ones: the
// index gives up following such a directory.
constexpr size_t kMaxFollowedSlots = 4 * kMaxLongNameSlots;

}  // namespace

void DirectoryIndex::AddLongKeys(const NameKey& key, const Named& named) const {
  named.shownKey =
      LongNameKey(named.longName.empty() ? CodePageToUtf8(KeyName(key)) : named.longName);
  named.storedKey = LongNameKey(named.entry.Name());
  byLongName_[named.shownKey].insert(key);
  taken_.insert(named.storedKey);
  if (!named.longName.empty()) taken_.insert(named.shownKey);
}

void DirectoryIndex::RemoveLongKeys(const NameKey& key, const Named& named) const {
  auto shown = byLongName_.find(named.shownKey);
  if (shown != byLongName_.end() && shown->second.erase(key) && shown->second.empty())
    byLongName_.erase(shown);
  auto forget = [&](const std::string& name) {
    auto at = taken_.find(name);
    if (at != taken_.end()) taken_.erase(at);
  };
  forget(named.storedKey);
  if (!named.longName.empty()) forget(named.shownKey);
}

void DirectoryIndex::KnowLongNames() const {
  if (longNamesKnown_) return;
  byLongName_.clear();
  taken_.clear();
  for (const auto& [key, found] : named_) AddLongKeys(key, found);
  longNamesKnown_ = true;
}

bool DirectoryIndex::FindLongName(const std::string& wanted, NameKey& seen) const {
  KnowLongNames();
  auto at = byLongName_.find(wanted);
  if (at == byLongName_.end()) return false;
  // Of entries sharing a long name, the one first in key order, as a fresh read finds it.
  seen = *at->second.begin();
  return true;
}

bool DirectoryIndex::Takes(const std::string& wanted) const {
  KnowLongNames();
  return taken_.count(wanted) != 0;
}

bool DirectoryIndex::FirstFree(EntrySlot& slot) const {
  if (free_.empty()) return false;
  slot = free_.begin()->second;
  return true;
}

bool DirectoryIndex::FreeRun(size_t count, std::vector<EntrySlot>& run) {
  uint32_t& floor = runFloor_.try_emplace(count, 0).first->second;
  uint32_t start = 0;
  size_t length = 0;
  for (auto at = free_.lower_bound(floor); at != free_.end(); ++at) {
    if (length == 0 || at->first != start + length) start = at->first, length = 0;
    if (++length < count) continue;
    run.assign(slots_.begin() + start, slots_.begin() + start + count);
    floor = start;
    return true;
  }
  // Only the last, shorter run may still grow into one.
  if (length != 0) floor = start;
  return false;
}

void DirectoryIndex::Freed(uint32_t place, const EntrySlot& slot) {
  // A directory grows at its end: a slot after every free one goes in without a search.
  if (free_.empty() || free_.rbegin()->first < place)
    free_.emplace_hint(free_.end(), place, slot);
  else
    free_[place] = slot;
  // A run through this slot starts at most `length` - 1 places before it.
  for (auto& [length, floor] : runFloor_)
    floor = std::min(floor, place + 1 >= length ? static_cast<uint32_t>(place + 1 - length) : 0);
}

unsigned DirectoryIndex::FreeAliasNumber(const AliasParts& parts) {
  // Every alias below the floor is taken; entries that go lower it again (Erase).
  unsigned& floor = aliasFloor_.try_emplace({parts.ext, parts.base}, 1).first->second;
  for (;; ++floor) {
    NameKey key;
    if (!MakeNameKey(FormAlias(parts, floor), key) || !Find(key)) return floor;
  }
}

void DirectoryIndex::Insert(const NameKey& key, FoundSlot found) {
  auto at = named_.emplace(key, Named{std::move(found), {}, {}}).first;
  if (longNamesKnown_) AddLongKeys(key, at->second);
}

void DirectoryIndex::Erase(std::map<NameKey, Named>::iterator at) {
  if (longNamesKnown_) RemoveLongKeys(at->first, at->second);
  const std::string name = KeyName(at->first);
  named_.erase(at);
  // The floors of the alias forms that made this name come down to its number.
  size_t tilde = name.find('~');
  if (tilde == std::string::npos || aliasFloor_.empty()) return;
  size_t dot = name.find('.', tilde);
  const std::string prefix = name.substr(0, tilde);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  unsigned number = 0;
  for (size_t i = tilde + 1; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
    number = number * 10 + static_cast<unsigned>(name[i] - '0');
  for (auto floor = aliasFloor_.lower_bound({ext, prefix});
       floor != aliasFloor_.end() && floor->first.first == ext &&
       floor->first.second.starts_with(prefix);
       ++floor)
    if (number > 0 && number < floor->second &&
        FormAlias({floor->first.second, ext}, number) == name)
      floor->second = number;
}

bool DirectoryIndex::Collect(uint32_t place, const FatEntry& entry, const SlotReader& read,
                             FoundSlot& found) const {
  found = FoundSlot{slots_[place], entry, {}, ""};
  // The slots just before it that a search would still count, back to the first.
  FatEntry run[kMaxFollowedSlots];
  size_t count = 0;
  for (uint32_t at = place; at-- > 0;) {
    FatEntry slot;
    if (!read(at, slot)) return false;
    if (slot.bytes[0] == kEntryDeleted || !slot.IsLongName()) break;
    if (count == kMaxFollowedSlots) return false;
    run[count++] = slot;
  }
  uint8_t checksum = LongNameChecksum(entry.key());
  LongNameRun name;
  found.longNameSlots.reserve(count);
  for (size_t i = count; i-- > 0;) {
    name.Add(run[i]);
    if (run[i].bytes[13] == checksum) found.longNameSlots.push_back(slots_[place - 1 - i]);
  }
  found.longName = name.NameFor(entry.key());
  return true;
}

bool DirectoryIndex::Take(uint32_t place, const FatEntry& entry, const SlotReader& read) {
  if (UpperNameKey(entry.key()) != entry.key()) return false;
  FoundSlot found;
  if (!Collect(place, entry, read, found)) return false;
  auto there = named_.find(entry.key());
  if (there != named_.end()) {
    // Taken already when the end moved past it; another entry with its name is a twin.
    if (there->second.slot != found.slot) return false;
    Erase(there);
  }
  Insert(entry.key(), std::move(found));
  takenPlaces_.push_back(place);
  return true;
}

bool DirectoryIndex::Renamed(uint32_t place, const SlotReader& read) {
  for (size_t skipped = 0; place < end_ && place < slots_.size(); ++place) {
    FatEntry entry;
    if (!read(place, entry)) return false;
    if (entry.bytes[0] == kEntryDeleted) return true;
    if (entry.IsLongName()) {
      if (++skipped > kMaxFollowedSlots) return false;
      continue;
    }
    if (!IsNamed(entry)) return true;
    auto named = named_.find(entry.key());
    // An entry written in the same batch and not yet followed is taken when it is.
    if (named == named_.end() || named->second.slot != slots_[place]) return true;
    return TakenInPass(place) || Take(place, entry, read);
  }
  return true;
}

bool DirectoryIndex::MoveEnd(uint32_t place, const SlotReader& read) {
  uint32_t next = place + 1;
  FatEntry entry;
  for (; next < slots_.size(); ++next) {
    if (!read(next, entry)) return false;
    if (entry.IsEnd()) break;
  }
  end_ = next < slots_.size() ? next : UINT32_MAX;
  for (uint32_t at = place + 1; at < next; ++at) {
    if (!read(at, entry)) return false;
    if (IsNamed(entry) && !Take(at, entry, read)) return false;
  }
  return true;
}

bool DirectoryIndex::Update(const EntrySlot& slot, const FatEntry& before, const FatEntry& after,
                            const SlotReader& read) {
  uint32_t at = 0;
  if (!FindPlace(slot, at)) return false;
  // Where names are not all seen as stored, or a name would not be, the directory is read
  // again.
  if (!plain_ || (IsNamed(after) && UpperNameKey(after.key()) != after.key())) return false;
  bool sameName = IsNamed(before) && IsNamed(after) && before.key() == after.key();
  if (at < end_ && IsNamed(before)) {
    auto named = named_.find(before.key());
    if (named != named_.end() && named->second.slot == slot) {
      if (sameName)
        named->second.entry = after;
      else
        Erase(named);
    }
  }
  if (after.IsFree())
    Freed(at, slot);
  else
    free_.erase(at);
  // An end mark written before the old one would hide the entries between them.
  if (after.IsEnd() && at < end_) return false;
  bool movedEnd = at == end_ && !after.IsEnd();
  if (movedEnd && !MoveEnd(at, read)) return false;
  if (at < end_ && IsNamed(after) && !sameName && !TakenInPass(at) && !Take(at, after, read))
    return false;
  // Long-name slots belong to the entry after them, which moving the end has just taken as
  // it stands.
  bool longName = IsLiveLongName(before) || IsLiveLongName(after);
  if (longName && !movedEnd && at < end_) renamed_.push_back(at + 1);
  return true;
}

bool DirectoryIndex::Settle(const SlotReader& read) {
  std::vector<uint32_t> renamed;
  renamed.swap(renamed_);
  bool followed = true;
  for (size_t i = 0; i < renamed.size() && followed; ++i) followed = Renamed(renamed[i], read);
  takenPlaces_.clear();
  return followed;
}

}  // namespace dos
