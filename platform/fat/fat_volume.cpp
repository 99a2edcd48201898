#include "platform/fat/fat_volume.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/fat/fat_layout.h"
#include "platform/fat/seen_names.h"
#include "platform/services/code_page.h"
#include "platform/services/dos_error.h"

namespace dos {

namespace {

// Directories whose names are kept at once.
constexpr size_t kMaxIndexes = 64;

// Confines the volume to the smaller of its partition and what the image holds: the sectors
// and clusters beyond are no part of it. Refuses a volume whose FAT area does not fit.
std::string Confine(FatGeometry& geometry, const VolumePlace& place, uint64_t storeSize) {
  uint64_t room = place.offset >= storeSize ? 0 : storeSize - place.offset;
  bool partitioned = place.length < room;
  room = std::min(room, place.length);
  uint64_t fatArea = uint64_t{geometry.rootDirFirstSector} * geometry.bytesPerSector;
  if (fatArea > room)
    return partitioned ? "the partition is shorter than its volume's FAT"
                       : "the image is shorter than its FAT";
  uint64_t sectors = room / geometry.bytesPerSector;
  if (!partitioned || sectors >= geometry.totalSectors) return "";
  if (sectors < geometry.firstDataSector) return "the partition is shorter than its volume's FAT";
  geometry.totalSectors = static_cast<uint32_t>(sectors);
  geometry.clusterCount =
      static_cast<uint32_t>((sectors - geometry.firstDataSector) / geometry.sectorsPerCluster);
  return "";
}

}  // namespace

std::shared_ptr<FatVolume> FatVolume::Mount(std::unique_ptr<SectorStore> store,
                                            const VolumeChoice& choice, std::string& problem,
                                            size_t fatCacheBytes) {
  VolumePlace place;
  problem = ChooseVolume(*store, choice, place);
  if (!problem.empty()) return nullptr;
  uint8_t boot[512];
  if (store->Read(place.offset, boot, sizeof boot) != 0) {
    problem = "the partition lies outside the image";
    return nullptr;
  }
  FatGeometry geometry;
  problem = ParseBootSector(boot, sizeof boot, geometry);
  if (!problem.empty()) return nullptr;
  problem = Confine(geometry, place, store->size());
  if (!problem.empty()) return nullptr;
  std::shared_ptr<FatVolume> volume(
      new FatVolume(std::move(store), place.offset, geometry, fatCacheBytes));
  if (volume->LoadFat(true) != 0) {
    problem = "cannot read the FAT";
    return nullptr;
  }
  return volume;
}

FatVolume::FatVolume(std::unique_ptr<SectorStore> store, uint64_t offset,
                     const FatGeometry& geometry, size_t fatCacheBytes)
    : store_(std::move(store)),
      offset_(offset),
      geometry_(geometry),
      fatCacheBytes_(fatCacheBytes) {
  // A volume that claims more than the image holds is served only as far as the image goes.
  uint64_t claimed = uint64_t{geometry.totalSectors} * geometry.bytesPerSector;
  length_ = offset >= store_->size() ? 0 : std::min(claimed, store_->size() - offset);
}

FatVolume::~FatVolume() {
  // Every operation commits before an entry names what it allocated: what is still pending
  // here is clusters no entry names, which a failed write leaves free (and FSInfo counts
  // marked unknown); no caller is left to tell.
  if (Flush() == 0) (void)MarkClean();
}

int FatVolume::Read(uint64_t offset, void* buffer, size_t count) const {
  if (offset > length_ || count > length_ - offset) return kErrorSeek;
  return store_->Read(offset_ + offset, buffer, count);
}

int FatVolume::Write(uint64_t offset, const void* buffer, size_t count, WritePhase phase) {
  // A write of another kind than the last waits until the last kind is on the medium (a
  // no-op unless the store must survive power loss); writes of one kind share one flush.
  if (store_->readOnly()) return kErrorWriteProtect;
  if (writeBackError_) return Failure();
  if (offset > length_ || count > length_ - offset) return kErrorSeek;
  if (phase != WritePhase::kMark)
    if (int error = MarkInUse()) return error;
  if (phase_ != phase && phase_ != WritePhase::kNone)
    if (int error = store_->Flush()) return error;
  phase_ = phase;
  return store_->Write(offset_ + offset, buffer, count);
}

uint64_t FatVolume::FatCopyOffset(uint32_t copy) const {
  uint64_t sector = geometry_.reservedSectors + uint64_t{copy} * geometry_.sectorsPerFat;
  return sector * geometry_.bytesPerSector;
}

int FatVolume::LoadFat(bool trustFsInfoCount) {
  uint32_t bps = geometry_.bytesPerSector;
  uint64_t fatStart = FatCopyOffset(geometry_.activeFat);
  FatSectorReader read = [this, bps, fatStart](uint32_t first, uint32_t count, uint8_t* out) {
    return Read(fatStart + uint64_t{first} * bps, out, size_t{count} * bps);
  };
  // The first sector is read now: a FAT that cannot be read refuses the volume at once.
  std::vector<uint8_t> sector(bps);
  if (int error = read(0, 1, sector.data())) return error;
  bool leftClean =
      geometry_.type != FatType::kFat32 ||
      DecodeFatEntry(geometry_.type, 1, sector.data() + FatEntryOffset(geometry_.type, 1)) &
          kFat32CleanShutdown;
  std::optional<uint32_t> freeCount;
  fsInfo_ = FsInfoState::kNone;
  uint32_t nextFree = 0;
  if (geometry_.fsInfoSector != 0 &&
      Read(uint64_t{geometry_.fsInfoSector} * bps, sector.data(), sector.size()) == 0 &&
      IsFsInfoSector(sector.data())) {
    fsInfo_ = FsInfoState::kTrue;
    nextFree = FsInfoNextFree(sector.data());
    // FSInfo's count spares a pass over a big FAT where it can be true: at most the clusters
    // there are, left by a run that ended cleanly, and not after another program had the volume.
    uint32_t count = FsInfoFreeCount(sector.data());
    if (trustFsInfoCount && leftClean && count <= geometry_.clusterCount) freeCount = count;
  }
  fat_ = std::make_unique<FatTable>(geometry_, std::move(read), fatCacheBytes_, freeCount);
  if (int error = fat_->readError()) return error;
  // The search for free clusters goes on where the last system that wrote the volume left it.
  if (fsInfo_ == FsInfoState::kTrue) fat_->ContinueSearchAt(nextFree);
  return 0;
}

int FatVolume::WriteFsInfo(uint32_t freeCount, uint32_t nextFree) {
  std::vector<uint8_t> sector(geometry_.bytesPerSector);
  uint64_t at = uint64_t{geometry_.fsInfoSector} * geometry_.bytesPerSector;
  if (int error = Read(at, sector.data(), sector.size())) return error;
  SetFsInfoCounts(sector.data(), freeCount, nextFree);
  return Write(at, sector.data(), sector.size(), WritePhase::kFsInfo);
}

int FatVolume::WriteCleanBit(bool clean) {
  std::vector<uint8_t> sector(geometry_.bytesPerSector);
  // The first FAT sector as the medium has it: the batch in memory goes later, in its order.
  if (int error = Read(FatCopyOffset(geometry_.activeFat), sector.data(), sector.size()))
    return error;
  uint8_t* at = sector.data() + FatEntryOffset(geometry_.type, 1);
  uint32_t flags = DecodeFatEntry(geometry_.type, 1, at);
  flags = clean ? flags | kFat32CleanShutdown : flags & ~kFat32CleanShutdown;
  EncodeFatEntry(geometry_.type, 1, flags, at);
  // The batches write the first FAT sector from memory: they keep the mark.
  fat_->SetVolumeFlags(clean ? fat_->Get(1) | kFat32CleanShutdown
                             : fat_->Get(1) & ~kFat32CleanShutdown);
  return WriteFatSector(0, sector.data(), WritePhase::kMark);
}

int FatVolume::MarkInUse() {
  // A volume found marked in use (a run of some system was cut short) stays so: only a check
  // may clear it.
  if (geometry_.type != FatType::kFat32 || !(fat_->Get(1) & kFat32CleanShutdown)) return 0;
  markedInUse_ = true;
  // A write of another kind follows: past a barrier where the store must survive power loss.
  return WriteCleanBit(false);
}

int FatVolume::MarkClean() {
  if (!markedInUse_ || readOnly()) return 0;
  if (int error = WriteCleanBit(true)) return error;
  markedInUse_ = false;
  int error = store_->Flush();
  if (!error) phase_ = WritePhase::kNone;
  return error;
}

int FatVolume::WriteFatSector(uint32_t index, const uint8_t* bytes, WritePhase phase) {
  uint32_t bps = geometry_.bytesPerSector;
  for (uint32_t copy = 0; copy < geometry_.fatCount; ++copy) {
    if (!geometry_.mirrored && copy != geometry_.activeFat) continue;
    uint64_t at = FatCopyOffset(copy) + uint64_t{index} * bps;
    if (int error = Write(at, bytes, bps, phase)) return error;
  }
  return 0;
}

int FatVolume::CommitFat() {
  // A batch made while some FAT sector could not be read was made without knowing it.
  if (int error = fat_->readError()) return error;
  if (!fat_->HasChanges() || readOnly()) return 0;
  // While the FAT on the image changes, its FSInfo counts are unknown; once the changed
  // sectors are all written they are made true again.
  if (fsInfo_ == FsInfoState::kTrue) {
    if (int error = WriteFsInfo(kFsInfoUnknown, kFsInfoUnknown)) return error;
    fsInfo_ = FsInfoState::kUnknown;
  }
  std::set<uint32_t> attaching = fat_->AttachingSectors();
  for (uint32_t index : fat_->ChangedSectors()) {
    int error = attaching.count(index)
                    ? WriteFatSector(index, fat_->HeldBackBytes(index).data(), WritePhase::kFat)
                    : WriteFatSector(index, fat_->SectorBytes(index), WritePhase::kFat);
    if (error) return error;
  }
  // The links that attach the new clusters, after a barrier.
  for (uint32_t index : attaching)
    if (int error = WriteFatSector(index, fat_->SectorBytes(index), WritePhase::kFatLinks))
      return error;
  fat_->ClearChanged();
  if (fsInfo_ != FsInfoState::kUnknown) return 0;
  if (int error = WriteFsInfo(fat_->freeCount(), fat_->nextFreeHint())) return error;
  fsInfo_ = FsInfoState::kTrue;
  return 0;
}

int FatVolume::WriteBack() {
  return WriteBatch() ? Failure() : 0;
}

int FatVolume::WriteBatch() {
  if (writeBackError_) return writeBackError_;
  // The FAT copies first, then the directory sectors in the order they were first changed.
  int error = CommitFat();
  uint32_t bps = geometry_.bytesPerSector;
  const std::vector<uint32_t>& dirty = cache_.DirtyInWriteOrder();
  size_t written = 0;
  for (; written < dirty.size() && !error; ++written)
    error = Write(uint64_t{dirty[written]} * bps, cache_.Find(dirty[written]), bps,
                  WritePhase::kDirectory);
  if (error) {
    // The entries in the sectors that did not reach the medium are lost; the failed write's
    // sector counts among them.
    if (written > 0) --written;
    std::set<uint32_t> missing(dirty.begin() + static_cast<std::ptrdiff_t>(written), dirty.end());
    for (const auto& [path, sector] : batchFiles_)
      if (missing.count(sector)) lostFiles_.push_back(path);
    batchFiles_.clear();
    return writeBackError_ = error;
  }
  cache_.ClearDirty();
  batchFiles_.clear();
  return 0;
}

void FatVolume::NoteFileWrite(const std::vector<std::string>& path, uint32_t sector) {
  if (batchFiles_.empty() || batchFiles_.back().first != path)
    batchFiles_.emplace_back(path, sector);
}

int FatVolume::WriteBackLost(std::vector<std::vector<std::string>>& lost) {
  int error = WriteBatch();
  lost.clear();
  std::set<std::vector<std::string>> named;
  for (std::vector<std::string>& path : lostFiles_)
    if (named.insert(path).second) lost.push_back(std::move(path));
  lostFiles_.clear();
  return error;
}

int FatVolume::Flush() {
  int error = WriteBack();
  if (!error && phase_ != WritePhase::kNone) error = store_->Flush();
  if (!error) phase_ = WritePhase::kNone;
  return error;
}

int FatVolume::Reset() {
  bool told = failureTold_;
  int error = Flush();
  if (!error) error = MarkClean();
  cache_.Clear();
  DropIndexes();
  // Once everything is written back the FAT in memory is the one on the medium, which no other
  // process writes while this one holds it: it is read again only after a failed write.
  if (error || writeBackError_) {
    if (int reload = LoadFat()) return reload;
  }
  // A failure that an operation has returned already is no news; this one is told now.
  return told ? 0 : error;
}

int FatVolume::Failure() {
  failureTold_ = true;
  return writeBackError_;
}

int FatVolume::Suspend() {
  // The program this one waits for finds the volume clean, as everything is written.
  int error = Flush();
  if (!error) error = MarkClean();
  if (int lent = store_->Lend()) return lent;
  return error;
}

int FatVolume::Resume() {
  if (int reclaimed = store_->Reclaim()) return reclaimed;
  // The program it was lent to may have changed anything.
  int error = Reset();
  if (int reload = LoadFat()) return reload;
  return error;
}

int FatVolume::FreeChain(uint32_t first) {
  if (int error = Flush()) return error;
  fat_->FreeChain(first);
  return 0;
}

int FatVolume::ForgetCached(uint32_t first, uint32_t count) {
  if (cache_.AnyDirtyIn(first, count)) {
    if (int error = WriteBack()) return error;
  }
  cache_.ForgetClean(first, count);
  // Sectors of an indexed directory written as data (a removed directory's clusters reused).
  std::vector<uint32_t> owners;
  for (auto at = indexedSectors_.lower_bound(first);
       at != indexedSectors_.end() && at->first - first < count; ++at)
    owners.push_back(at->second);
  for (uint32_t owner : owners) DropIndex(owner);
  return 0;
}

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
    auto read = [&](uint32_t place, FatEntry& entry) {
      return ReadEntry(index.slots()[place], entry) == 0;
    };
    if (!index.Update(slot, old, now, read)) DropIndex(cluster);
  }
}

int FatVolume::ReadSectors(uint32_t first, uint32_t count, void* buffer) {
  if (first > geometry_.totalSectors || count > geometry_.totalSectors - first) return kErrorSeek;
  // Absolute reads see what the file services wrote.
  if (int error = WriteBack()) return error;
  uint32_t bps = geometry_.bytesPerSector;
  return Read(uint64_t{first} * bps, buffer, size_t{count} * bps);
}

int FatVolume::WriteSectors(uint32_t first, uint32_t count, const void* buffer) {
  if (readOnly()) return kErrorWriteProtect;
  if (first > geometry_.totalSectors || count > geometry_.totalSectors - first) return kErrorSeek;
  if (int error = WriteBack()) return error;
  uint32_t bps = geometry_.bytesPerSector;
  int error = Write(uint64_t{first} * bps, buffer, size_t{count} * bps, WritePhase::kSectors);
  // The mover orders its sector writes one by one (new entry, "..", old entry): each is
  // durable before the next.
  if (!error) error = Flush();
  cache_.ForgetClean(first, count);  // nothing is dirty after the write-back
  // Written directly, any directory may have changed.
  DropIndexes();
  uint64_t fatFirst = FatCopyOffset(geometry_.activeFat) / bps;
  bool touchesFat = first < fatFirst + geometry_.sectorsPerFat && first + count > fatFirst;
  if (touchesFat) {
    if (int reload = LoadFat()) return reload;
  }
  return error;
}

int FatVolume::ReadData(uint64_t offset, void* buffer, size_t count) {
  return Read(offset, buffer, count);
}

int FatVolume::WriteData(uint64_t offset, const void* buffer, size_t count) {
  if (count == 0) return 0;
  uint32_t bps = geometry_.bytesPerSector;
  if (int error = ForgetCached(static_cast<uint32_t>(offset / bps),
                               static_cast<uint32_t>((offset % bps + count + bps - 1) / bps)))
    return error;
  if (int error = Write(offset, buffer, count, WritePhase::kData)) return error;
  // A long file ages the batch of the files before it as much as a directory write would.
  return cache_.Due() ? WriteBack() : 0;
}

int FatVolume::ZeroCluster(uint32_t cluster, const std::vector<FatEntry>& entries) {
  std::vector<uint8_t> bytes(geometry_.ClusterBytes());
  for (size_t i = 0; i < entries.size() && (i + 1) * 32 <= bytes.size(); ++i)
    std::memcpy(bytes.data() + i * 32, entries[i].bytes, 32);
  return WriteData(uint64_t{geometry_.ClusterSector(cluster)} * geometry_.bytesPerSector,
                   bytes.data(), bytes.size());
}

int FatVolume::CachedSector(uint32_t sector, uint8_t*& data) {
  data = cache_.Find(sector);
  if (data) return 0;
  std::vector<uint8_t> bytes(geometry_.bytesPerSector);
  uint64_t at = uint64_t{sector} * geometry_.bytesPerSector;
  if (int error = Read(at, bytes.data(), bytes.size())) return error;
  if (cache_.Full()) {
    if (int error = WriteBack()) return error;
    cache_.Clear();
  }
  data = cache_.Keep(sector, std::move(bytes));
  return 0;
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
  uint32_t last = fat_->Extent(dirCluster == 0 ? geometry_.rootCluster : dirCluster).last;
  uint32_t grown = fat_->Allocate(last);
  if (int error = fat_->readError()) return error;
  if (grown == 0) return kErrorAccessDenied;
  // The new cluster is zeroed (all slots free, the first one the end) before it joins.
  if (int zeroError = ZeroCluster(grown)) {
    fat_->Set(last, fat_->EndMark());
    fat_->Set(grown, 0);
    return zeroError;
  }
  GrowIndex(dirCluster, grown);
  slot = EntrySlot{geometry_.ClusterSector(grown), 0};
  return 0;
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
    if (int error = WriteEntries(ends)) return error;
  }
  std::vector<std::pair<EntrySlot, FatEntry>> entries{{at, entry}};
  for (size_t i = slots.size(); i-- > 0;) entries.emplace_back(run[i], slots[i]);
  return WriteEntries(entries);
}

int FatVolume::ReadEntry(const EntrySlot& slot, FatEntry& entry) {
  uint8_t* data = nullptr;
  if (int error = CachedSector(slot.sector, data)) return error;
  std::memcpy(entry.bytes, data + slot.offset, 32);
  return 0;
}

int FatVolume::WriteEntry(const EntrySlot& slot, const FatEntry& entry) {
  return WriteEntries({{slot, entry}});
}

int FatVolume::WriteEntries(const std::vector<std::pair<EntrySlot, FatEntry>>& entries) {
  if (readOnly()) return kErrorWriteProtect;
  if (writeBackError_) return Failure();
  std::vector<uint32_t> sectors;
  for (const auto& [slot, entry] : entries)
    if (std::find(sectors.begin(), sectors.end(), slot.sector) == sectors.end())
      sectors.push_back(slot.sector);
  std::vector<std::pair<EntrySlot, FatEntry>> before;
  for (const auto& [slot, entry] : entries) {
    FatEntry old;
    if (int error = ReadEntry(slot, old)) return error;
    before.emplace_back(slot, old);
  }
  for (uint32_t sector : sectors) {
    // A sector changed earlier in the batch, with others changed since, would reach the image
    // before them: the batch goes first.
    if (!cache_.MayChange(sector)) {
      if (int error = WriteBack()) return error;
    }
    uint8_t* data = nullptr;
    if (int error = CachedSector(sector, data)) {
      DropIndexes();
      return error;
    }
    for (const auto& [slot, entry] : entries)
      if (slot.sector == sector) std::memcpy(data + slot.offset, entry.bytes, 32);
    cache_.MarkDirty(sector);
  }
  FollowWrites(before);
  return cache_.Due() ? WriteBack() : 0;
}

int FatVolume::ReplaceEntry(const FoundSlot& found, const FatEntry& entry) {
  std::vector<std::pair<EntrySlot, FatEntry>> entries;
  for (const EntrySlot& slot : found.longNameSlots) {
    FatEntry longName;
    if (int error = ReadEntry(slot, longName)) return error;
    longName.bytes[0] = kEntryDeleted;
    entries.emplace_back(slot, longName);
  }
  // The entry's own sector goes last: an interruption can leave the entry without its long
  // name, never slots without their entry.
  std::stable_partition(entries.begin(), entries.end(),
                        [&](const auto& item) { return item.first.sector != found.slot.sector; });
  entries.emplace_back(found.slot, entry);
  return WriteEntries(entries);
}

int FatVolume::MarkDeleted(const FoundSlot& found) {
  FatEntry entry = found.entry;
  entry.bytes[0] = kEntryDeleted;
  return ReplaceEntry(found, entry);
}

void FatVolume::CheckNode(FileNode& node) const {
  if (node.startCluster == 0) {
    node.damaged = node.size > 0;
    return;
  }
  ChainExtent extent = fat_->Extent(node.startCluster);
  node.chainLength = extent.length;
  node.lastCluster = extent.last;
  node.damaged = extent.end != ChainEnd::kEnd ||
                 uint64_t{extent.length} * geometry_.ClusterBytes() < node.size;
}

std::shared_ptr<FileNode> FatVolume::OpenNode(const EntrySlot& slot, const FatEntry& entry) {
  auto it = nodes_.find(slot);
  if (it != nodes_.end()) {
    if (auto node = it->second.lock()) return node;
  }
  auto node = std::make_shared<FileNode>();
  node->slot = slot;
  node->startCluster = entry.startCluster(geometry_.type);
  node->size = entry.size();
  node->date = entry.date();
  node->time = entry.time();
  CheckNode(*node);
  std::erase_if(nodes_, [](const auto& item) { return item.second.expired(); });
  nodes_[slot] = node;
  return node;
}

bool FatVolume::IsOpen(const EntrySlot& slot) const {
  auto it = nodes_.find(slot);
  return it != nodes_.end() && !it->second.expired();
}

}  // namespace dos
