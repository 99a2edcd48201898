// The volume's directories as sequences of 32-byte slots: visiting, finding, reserving and
// writing entries, and the indexes of the directories' names.

#include <algorithm>
#include <cstring>

#include "platform/fat/fat_layout.h"
#include "platform/fat/fat_volume.h"
#include "platform/fat/seen_names.h"
#include "platform/services/code_page.h"
#include "platform/services/dos_error.h"

namespace dos {

namespace {

// Directories whose names are kept at once.
constexpr size_t kMaxIndexes = 64;

}  // namespace

DirectoryIndex* FatVolume::IndexOf(uint32_t cluster) {
  auto at = indexes_.find(cluster);
  if (at == indexes_.end()) {
    if (indexes_.size() >= kMaxIndexes) DropIndexes();
    DirectoryIndex index;
    int error = VisitDirectory(cluster, [&](const EntrySlot& slot, const FatEntry& entry) {
      index.Add(slot, entry);
      return false;
    });
    if (error) return nullptr;
    std::vector<std::pair<EntrySlot, NameKey>> named;
    for (const FoundSlot& found : index.listed()) named.emplace_back(found.slot, found.entry.key());
    index.Finish(SeenNamesOf(cluster, named));
    for (const EntrySlot& slot : index.slots()) indexedSectors_[slot.sector] = cluster;
    at = indexes_.emplace(cluster, std::move(index)).first;
  }
  return at->second.usable() ? &at->second : nullptr;
}

std::vector<std::string> FatVolume::SeenNamesOf(
    uint32_t dirCluster, const std::vector<std::pair<EntrySlot, NameKey>>& entries) {
  std::vector<NameKey> keys;
  std::vector<std::string> kept;
  for (const auto& [slot, key] : entries) {
    keys.push_back(key);
    auto alias = aliases_.find({dirCluster, slot});
    kept.push_back(alias != aliases_.end() && alias->second.first == key ? alias->second.second
                                                                         : std::string());
  }
  std::vector<std::string> names = SeenNames(keys, kept);
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] != KeyName(UpperNameKey(keys[i])))
      aliases_[{dirCluster, entries[i].first}] = {keys[i], names[i]};
  return names;
}

void FatVolume::DropIndex(uint32_t cluster) {
  auto at = indexes_.find(cluster);
  if (at == indexes_.end()) return;
  for (const EntrySlot& slot : at->second.slots()) indexedSectors_.erase(slot.sector);
  indexes_.erase(at);
}

void FatVolume::GrowIndex(uint32_t dirCluster, uint32_t cluster) {
  auto at = indexes_.find(dirCluster);
  if (at == indexes_.end()) return;
  uint32_t first = geometry_.ClusterSector(cluster);
  for (uint32_t sector = first; sector < first + geometry_.sectorsPerCluster; ++sector) {
    for (uint32_t offset = 0; offset < geometry_.bytesPerSector; offset += 32)
      at->second.AddZeroed(EntrySlot{sector, offset});
    indexedSectors_[sector] = dirCluster;
  }
}

void FatVolume::DropIndexes() {
  indexes_.clear();
  indexedSectors_.clear();
  ++directoryGeneration_;
}

void FatVolume::FollowWrites(const std::vector<std::pair<EntrySlot, FatEntry>>& before) {
  std::vector<uint32_t> followed;  // the directories whose indexes took part
  for (const auto& [slot, old] : before) {
    FatEntry now;
    if (ReadEntry(slot, now) != 0) {
      DropIndexes();
      return;
    }
    bool wasDirectory = !old.IsFree() && old.IsDirectory() && !old.IsDotEntry();
    if (wasDirectory && (now.IsFree() || !now.IsDirectory() || now.key() != old.key() ||
                         now.startCluster(geometry_.type) != old.startCluster(geometry_.type))) {
      DropIndex(old.startCluster(geometry_.type));
      ++directoryGeneration_;
    }
    auto owner = indexedSectors_.find(slot.sector);
    if (owner == indexedSectors_.end()) continue;
    uint32_t cluster = owner->second;
    DirectoryIndex& index = indexes_.at(cluster);
    if (!index.Update(slot, old, now, SlotReaderOf(index))) {
      DropIndex(cluster);
      continue;
    }
    if (std::find(followed.begin(), followed.end(), cluster) == followed.end())
      followed.push_back(cluster);
  }
  for (uint32_t cluster : followed) {
    auto at = indexes_.find(cluster);
    if (at != indexes_.end() && !at->second.Settle(SlotReaderOf(at->second))) DropIndex(cluster);
  }
}

SlotReader FatVolume::SlotReaderOf(const DirectoryIndex& index) {
  return [this, &index](uint32_t place, FatEntry& entry) {
    return ReadEntry(index.slots()[place], entry) == 0;
  };
}

int FatVolume::VisitDirectory(uint32_t cluster,
                              const std::function<bool(const EntrySlot&, const FatEntry&)>& visit) {
  uint32_t bps = geometry_.bytesPerSector;
  auto visitSectors = [&](uint32_t first, uint32_t sectors, uint32_t slots, bool& stop) {
    for (uint32_t s = 0; s < sectors && slots > 0; ++s) {
      uint8_t* data = nullptr;
      if (int error = CachedSector(first + s, data)) return error;
      for (uint32_t offset = 0; offset < bps && slots > 0; offset += 32, --slots) {
        FatEntry entry;
        std::memcpy(entry.bytes, data + offset, 32);
        if (visit(EntrySlot{first + s, offset}, entry)) return stop = true, 0;
      }
    }
    return 0;
  };
  bool stop = false;
  if (cluster == 0 && geometry_.type != FatType::kFat32)
    return visitSectors(geometry_.rootDirFirstSector, geometry_.rootDirSectors,
                        geometry_.rootEntryCount, stop);
  if (cluster == 0) cluster = geometry_.rootCluster;
  // Only the clusters the chain really holds are read: a loop ends at its first repeat, and a
  // free or bad cluster is never taken for directory entries.
  ChainExtent extent = fat_->Extent(cluster);
  uint32_t perCluster = geometry_.sectorsPerCluster;
  for (uint32_t index = 0; index < extent.length; ++index) {
    if (index > 0 && fat_->Next(cluster, cluster) != ChainStep::kNext) return kErrorGeneralFailure;
    int error =
        visitSectors(geometry_.ClusterSector(cluster), perCluster, perCluster * bps / 32, stop);
    if (error || stop) return error;
  }
  return extent.end == ChainEnd::kEnd ? 0 : kErrorGeneralFailure;
}

int FatVolume::FindLongName(uint32_t dirCluster, const std::string& wanted, NameKey& seen) {
  DirectoryIndex* index = IndexOf(dirCluster);
  if (!index) return kErrorNotSupported;
  if (!index->FindLongName(wanted, seen)) return kErrorFileNotFound;
  // As found when last seen: the entry is read again.
  FoundSlot found;
  int error = FindEntry(dirCluster, seen, found);
  if (error == kErrorFileNotFound) return kErrorNotSupported;
  if (error) return error;
  const std::string shown = found.longName.empty() ? CodePageToUtf8(KeyName(seen)) : found.longName;
  return LongNameKey(shown) == wanted ? 0 : kErrorNotSupported;
}

int FatVolume::FreeAliasNumber(uint32_t dirCluster, const AliasParts& parts, unsigned& number) {
  DirectoryIndex* index = IndexOf(dirCluster);
  if (!index) return kErrorNotSupported;
  number = index->FreeAliasNumber(parts);
  return 0;
}

int FatVolume::FindEntry(uint32_t dirCluster, const NameKey& key, FoundSlot& found) {
  if (DirectoryIndex* index = IndexOf(dirCluster)) {
    const FoundSlot* known = index->Find(key);
    if (!known) return kErrorFileNotFound;
    found = *known;
    if (int error = ReadEntry(found.slot, found.entry)) return error;
    if (!found.entry.IsFree() && found.entry.key() == known->entry.key()) return 0;
    DropIndex(dirCluster);
  }
  // A directory that cannot be indexed is scanned: the entry stored under `key` itself, else
  // the first that upper-cases to it (the aliases of the index are not known here).
  bool hit = false;
  std::vector<std::pair<EntrySlot, uint8_t>> run;  // long-name slots just before, with sums
  LongNameRun name;
  int error = VisitDirectory(dirCluster, [&](const EntrySlot& slot, const FatEntry& entry) {
    if (entry.IsEnd()) return true;
    bool mine =
        !entry.IsFree() && !entry.IsLongName() && !entry.IsLabel() && SameNameKey(entry.key(), key);
    bool better = mine && (!hit || entry.key() == key);
    if (better) {
      uint8_t checksum = LongNameChecksum(entry.key());
      found.slot = slot;
      found.entry = entry;
      found.longNameSlots.clear();
      for (const auto& [longSlot, sum] : run)
        if (sum == checksum) found.longNameSlots.push_back(longSlot);
      found.longName = name.NameFor(entry.key());
      hit = true;
    }
    name.Add(entry);
    if (entry.bytes[0] == kEntryDeleted || !entry.IsLongName())
      run.clear();
    else
      run.emplace_back(slot, entry.bytes[13]);
    return hit && found.entry.key() == key;
  });
  if (error) return error;
  return hit ? 0 : kErrorFileNotFound;
}

int FatVolume::ReserveSlot(uint32_t dirCluster, EntrySlot& slot) {
  if (DirectoryIndex* index = IndexOf(dirCluster)) {
    if (index->FirstFree(slot)) return 0;
  }
  bool hit = false;
  int error = VisitDirectory(dirCluster, [&](const EntrySlot& at, const FatEntry& entry) {
    if (!entry.IsFree()) return false;
    slot = at;
    return hit = true;
  });
  if (error || hit) return error;
  return GrowDirectory(dirCluster, slot);
}

int FatVolume::GrowDirectory(uint32_t dirCluster, EntrySlot& slot) {
  bool fixedRoot = dirCluster == 0 && geometry_.type != FatType::kFat32;
  if (fixedRoot) return kErrorAccessDenied;
  uint32_t first = dirCluster == 0 ? geometry_.rootCluster : dirCluster;
  uint32_t last = fat_->LastOf(first);
  uint32_t grown = fat_->Allocate(last);
  if (int error = fat_->readError()) return error;
  if (grown == 0) return kErrorAccessDenied;
  // The new cluster is zeroed (all slots free, the first one the end) before it joins.
  if (int zeroError = ZeroCluster(grown)) {
    fat_->Set(last, fat_->EndMark());
    fat_->Set(grown, 0);
    return zeroError;
  }
  if (last != 0) fat_->Extended(first, grown);
  GrowIndex(dirCluster, grown);
  KeepZeroed(grown);
  slot = EntrySlot{geometry_.ClusterSector(grown), 0};
  return 0;
}

void FatVolume::KeepZeroed(uint32_t cluster) {
  // The zeroed sectors are known: the slots written into them next need not read them back.
  uint32_t first = geometry_.ClusterSector(cluster);
  for (uint32_t sector = first; sector < first + geometry_.sectorsPerCluster; ++sector) {
    if (cache_.Full()) return;
    cache_.Keep(sector, std::vector<uint8_t>(geometry_.bytesPerSector));
  }
}

int FatVolume::ReserveLongNameRun(uint32_t dirCluster, const std::string& longName,
                                  size_t slotCount, std::vector<EntrySlot>& run, bool& taken) {
  const std::string wanted = LongNameKey(longName);
  taken = false;
  for (size_t grown = 0; grown <= kMaxLongNameSlots; ++grown) {
    run.clear();
    if (DirectoryIndex* index = IndexOf(dirCluster)) {
      taken = index->Takes(wanted);
      if (taken || index->FreeRun(slotCount + 1, run)) return 0;
      EntrySlot added;
      if (int growError = GrowDirectory(dirCluster, added)) return growError;
      continue;
    }
    bool found = false, ended = false;
    LongNameRun names;
    int error = VisitDirectory(dirCluster, [&](const EntrySlot& at, const FatEntry& entry) {
      ended = ended || entry.IsEnd();
      bool live = !entry.IsFree() && !entry.IsLongName() && !entry.IsLabel() && !ended;
      if (live && (LongNameKey(entry.Name()) == wanted ||
                   LongNameKey(names.NameFor(entry.key())) == wanted))
        return taken = true;
      names.Add(entry);
      if (found) return ended;
      if (!entry.IsFree()) return run.clear(), false;
      run.push_back(at);
      found = run.size() == slotCount + 1;
      return found && ended;
    });
    if (error || taken || found) return error;
    EntrySlot added;
    if (int growError = GrowDirectory(dirCluster, added)) return growError;
  }
  return kErrorAccessDenied;
}

int FatVolume::SlotsLeftBefore(uint32_t dirCluster, const EntrySlot& first,
                               std::vector<std::pair<EntrySlot, FatEntry>>& left) {
  left.clear();
  auto live = [](const FatEntry& entry) {
    return entry.IsLongName() && entry.bytes[0] != kEntryDeleted && !entry.IsEnd();
  };
  if (DirectoryIndex* index = IndexOf(dirCluster); index && index->Holds(first)) {
    const std::vector<EntrySlot>& slots = index->slots();
    for (uint32_t place = index->PlaceOf(first); place-- > 0;) {
      FatEntry entry;
      if (int error = ReadEntry(slots[place], entry)) return error;
      if (!live(entry)) break;
      left.emplace_back(slots[place], entry);
    }
    return 0;
  }
  return VisitDirectory(dirCluster, [&](const EntrySlot& at, const FatEntry& entry) {
    if (at == first) return true;
    if (!live(entry)) return left.clear(), false;
    left.emplace_back(at, entry);
    return false;
  });
}

int FatVolume::WriteNamedEntry(uint32_t dirCluster, const std::vector<EntrySlot>& run,
                               const std::vector<FatEntry>& slots, const FatEntry& entry) {
  // The index follows the slots once all are written: it takes the entry with its whole long
  // name once, not once for each step.
  std::vector<std::pair<EntrySlot, FatEntry>> before;
  int error = WriteNamedSlots(dirCluster, run, slots, entry, before);
  FollowWrites(before);
  return error;
}

int FatVolume::WriteNamedSlots(uint32_t dirCluster, const std::vector<EntrySlot>& run,
                               const std::vector<FatEntry>& slots, const FatEntry& entry,
                               std::vector<std::pair<EntrySlot, FatEntry>>& before) {
  const EntrySlot& at = run.back();
  // Slots that a deleted entry left in front of the run would read as the new entry's long
  // name (or as a fragment before it): they are freed first. End marks among the slots in
  // earlier sectors become free marks first too: until the slots are written there, they would
  // hide the entry.
  std::vector<std::pair<EntrySlot, FatEntry>> ends;
  if (int error = SlotsLeftBefore(dirCluster, run.front(), ends)) return error;
  for (auto& [slot, stale] : ends) stale.bytes[0] = kEntryDeleted;
  for (size_t i = 0; i < slots.size(); ++i) {
    FatEntry current;
    if (run[i].sector == at.sector) continue;
    if (int error = ReadEntry(run[i], current)) return error;
    if (!current.IsEnd()) continue;
    current.bytes[0] = kEntryDeleted;
    ends.emplace_back(run[i], current);
  }
  if (!ends.empty()) {
    if (int error = ChangeInBatch(ends, SectorChange::kStandalone, before)) return error;
  }
  // The entry with the slots of its sector; the others go in the batch's second pass.
  std::vector<std::pair<EntrySlot, FatEntry>> own{{at, entry}}, trailing;
  for (size_t i = slots.size(); i-- > 0;)
    (run[i].sector == at.sector ? own : trailing).emplace_back(run[i], slots[i]);
  SectorChange ownKind = ends.empty() ? SectorChange::kStandalone : SectorChange::kLast;
  if (int error = ChangeInBatch(own, ownKind, before)) return error;
  if (trailing.empty()) return 0;
  // A failed write-back that misses these sectors loses the file's long name with them.
  if (!batchFiles_.empty() && batchFiles_.back().second == at.sector) {
    std::vector<std::string> path = batchFiles_.back().first;
    for (const auto& [slot, bytes] : trailing) batchFiles_.emplace_back(path, slot.sector);
  }
  return ChangeInBatch(trailing, SectorChange::kTrailing, before);
}

int FatVolume::ReadEntry(const EntrySlot& slot, FatEntry& entry) {
  uint8_t* data = nullptr;
  if (int error = CachedSector(slot.sector, data)) return error;
  std::memcpy(entry.bytes, data + slot.offset, 32);
  return 0;
}

int FatVolume::WriteEntry(const EntrySlot& slot, const FatEntry& entry) {
  // An entry's fields rely on its data and chain alone, which go before every entry.
  return WriteEntries({{slot, entry}}, SectorChange::kStandalone);
}

int FatVolume::WriteEntries(const std::vector<std::pair<EntrySlot, FatEntry>>& entries,
                            SectorChange kind) {
  std::vector<std::pair<EntrySlot, FatEntry>> before;
  int error = ChangeEntries(entries, kind, before);
  FollowWrites(before);
  if (error) return error;
  return cache_.Due() ? WriteBack() : 0;
}

int FatVolume::ChangeInBatch(const std::vector<std::pair<EntrySlot, FatEntry>>& entries,
                             SectorChange kind,
                             std::vector<std::pair<EntrySlot, FatEntry>>& before) {
  if (int error = ChangeEntries(entries, kind, before)) return error;
  return cache_.Due() ? WriteBack() : 0;
}

int FatVolume::ChangeEntries(const std::vector<std::pair<EntrySlot, FatEntry>>& entries,
                             SectorChange kind,
                             std::vector<std::pair<EntrySlot, FatEntry>>& before) {
  if (readOnly()) return kErrorWriteProtect;
  if (writeBackError_) return Failure();
  std::vector<uint32_t> sectors;
  for (const auto& [slot, entry] : entries)
    if (std::find(sectors.begin(), sectors.end(), slot.sector) == sectors.end())
      sectors.push_back(slot.sector);
  size_t known = before.size();
  for (const auto& change : entries) {
    const EntrySlot& slot = change.first;
    FatEntry old;
    if (int error = ReadEntry(slot, old)) return error;
    // A slot changed again keeps what it held before the first change.
    auto same = [&](const auto& each) { return each.first == slot; };
    if (std::find_if(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(known), same) ==
        before.begin() + static_cast<std::ptrdiff_t>(known))
      before.emplace_back(slot, old);
  }
  for (uint32_t sector : sectors) {
    // A sector changed earlier in the batch, with others changed since, would reach the image
    // before them: the batch goes first.
    if (!cache_.MayChange(sector, kind)) {
      if (int error = WriteBack()) return error;
    }
    uint8_t* data = nullptr;
    if (int error = CachedSector(sector, data)) {
      DropIndexes();
      return error;
    }
    for (const auto& [slot, entry] : entries)
      if (slot.sector == sector) cache_.ChangeSlot(sector, slot.offset, entry.bytes, kind);
  }
  return 0;
}

int FatVolume::ReplaceEntry(const FoundSlot& found, const FatEntry& entry) {
  std::vector<std::pair<EntrySlot, FatEntry>> others, own;
  for (const EntrySlot& slot : found.longNameSlots) {
    FatEntry longName;
    if (int error = ReadEntry(slot, longName)) return error;
    longName.bytes[0] = kEntryDeleted;
    (slot.sector == found.slot.sector ? own : others).emplace_back(slot, longName);
  }
  // The entry's own sector goes last, past a flush: an interruption (a power loss too, which
  // may keep the writes of one flush in any order) can leave the entry without its long name,
  // never slots without their entry.
  if (!others.empty()) {
    if (int error = WriteEntries(others)) return error;
    if (int error = Flush()) return error;
  }
  own.emplace_back(found.slot, entry);
  return WriteEntries(own);
}

int FatVolume::MarkDeleted(const FoundSlot& found) {
  FatEntry entry = found.entry;
  entry.bytes[0] = kEntryDeleted;
  return ReplaceEntry(found, entry);
}

}  // namespace dos
