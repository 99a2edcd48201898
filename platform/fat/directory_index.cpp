#include "platform/fat/directory_index.h"

#include "platform/services/code_page.h"

namespace dos {

void DirectoryIndex::Add(const EntrySlot& slot, const FatEntry& entry) {
  auto at = static_cast<uint32_t>(slots_.size());
  slots_.push_back(slot);
  place_[slot] = at;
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

void DirectoryIndex::Finish(const std::vector<std::string>& names) {
  for (size_t i = 0; i < listed_.size() && i < names.size(); ++i) {
    NameKey seen = SpreadNameKey(names[i]);
    plain_ = plain_ && seen == listed_[i].entry.key();
    if (!named_.emplace(seen, std::move(listed_[i])).second) usable_ = false;
  }
  listed_.clear();
}

const FoundSlot* DirectoryIndex::Find(const NameKey& key) const {
  auto at = named_.find(key);
  return at == named_.end() ? nullptr : &at->second;
}

bool DirectoryIndex::FindLongName(const std::string& wanted, NameKey& seen) const {
  if (!longNamesKnown_) {
    byLongName_.clear();
    for (const auto& [key, found] : named_) {
      const std::string shown =
          found.longName.empty() ? CodePageToUtf8(KeyName(key)) : found.longName;
      byLongName_.emplace(LongNameKey(shown), key);
    }
    longNamesKnown_ = true;
  }
  auto at = byLongName_.find(wanted);
  if (at == byLongName_.end()) return false;
  seen = at->second;
  return true;
}

bool DirectoryIndex::FirstFree(EntrySlot& slot) const {
  if (free_.empty()) return false;
  slot = free_.begin()->second;
  return true;
}

bool DirectoryIndex::Update(const EntrySlot& slot, const FatEntry& before, const FatEntry& after,
                            const FatEntry* previous, const FatEntry* next) {
  longNamesKnown_ = false;
  auto found = place_.find(slot);
  if (found == place_.end()) return false;
  uint32_t at = found->second;
  // Long names tie slots together; where one changes, the directory is read again. So it is
  // where names are not all seen as stored, or a name would not be.
  if ((before.IsLongName() && !before.IsFree()) || (after.IsLongName() && !after.IsFree()))
    return false;
  if (!plain_ || (IsNamed(after) && UpperNameKey(after.key()) != after.key())) return false;
  bool sameName = IsNamed(before) && IsNamed(after) && before.key() == after.key();
  if (at < end_ && IsNamed(before)) {
    auto named = named_.find(before.key());
    if (named != named_.end() && named->second.slot == slot) {
      if (sameName)
        named->second.entry = after;
      else
        named_.erase(named);
    }
  }
  if (after.IsFree())
    free_[at] = slot;
  else
    free_.erase(at);
  // An end mark written before the old one would hide the entries between them.
  if (after.IsEnd() && at < end_) return false;
  if (at == end_ && !after.IsEnd()) {
    if (!next)
      end_ = UINT32_MAX;
    else if (next->IsEnd())
      end_ = at + 1;
    else
      return false;
  }
  if (at < end_ && IsNamed(after) && !sameName) {
    if (previous && previous->IsLongName() && !previous->IsFree()) return false;
    if (named_.count(after.key())) return false;
    named_[after.key()] = FoundSlot{slot, after, {}, ""};
  }
  return true;
}

}  // namespace dos
