// The volume's write-back: the batch of changed FAT and directory sectors in its order, the
// FSInfo counts and FAT32's in-use mark, and the files a failed write-back lost.

#include <set>

#include "platform/fat/fat_layout.h"
#include "platform/fat/fat_volume.h"
#include "platform/services/dos_error.h"

namespace dos {

uint64_t FatVolume::FatCopyOffset(uint32_t copy) const {
  uint64_t sector = geometry_.reservedSectors + uint64_t{copy} * geometry_.sectorsPerFat;
  return sector * geometry_.bytesPerSector;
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
  // The FAT copies first, then the directory sectors in the order they were first changed
  // (without the trailing long-name slots), then, past a barrier, the sectors those change.
  if (int error = WritePendingData()) return error;
  int error = CommitFat();
  const std::vector<uint32_t>& dirty = cache_.DirtyInWriteOrder();
  const std::vector<uint32_t>& trailing = cache_.SecondPass();
  size_t written = 0, trailed = 0;
  bool firstPassDone = false;
  if (!error) error = WriteDirectorySectors(dirty, true, WritePhase::kDirectory, written);
  if (!error) {
    firstPassDone = true;
    error = WriteDirectorySectors(trailing, false, WritePhase::kTrailingSlots, trailed);
  }
  if (error) {
    // The entries (and long names) in the sectors that did not reach the medium are lost; the
    // failed write's sectors count among them.
    std::set<uint32_t> missing;
    if (firstPassDone) {
      missing.insert(trailing.begin() + static_cast<std::ptrdiff_t>(trailed), trailing.end());
    } else {
      missing.insert(dirty.begin() + static_cast<std::ptrdiff_t>(written), dirty.end());
      missing.insert(trailing.begin(), trailing.end());
    }
    for (const auto& [path, sector] : batchFiles_)
      if (missing.count(sector)) lostFiles_.push_back(path);
    batchFiles_.clear();
    return writeBackError_ = error;
  }
  cache_.ClearDirty();
  batchFiles_.clear();
  return 0;
}

int FatVolume::WriteDirectorySectors(const std::vector<uint32_t>& sectors, bool firstPass,
                                     WritePhase phase, size_t& done) {
  uint32_t bps = geometry_.bytesPerSector;
  auto bytesOf = [&](uint32_t sector) {
    return firstPass ? cache_.FirstPassBytes(sector) : cache_.Find(sector);
  };
  std::vector<uint8_t> run;
  for (done = 0; done < sectors.size();) {
    size_t end = done + 1;
    while (end < sectors.size() && sectors[end] == sectors[end - 1] + 1) ++end;
    const uint8_t* bytes = bytesOf(sectors[done]);
    // Consecutive sectors in write order go in one write, which a cut can only shorten.
    if (end - done > 1) {
      run.clear();
      for (size_t i = done; i < end; ++i)
        run.insert(run.end(), bytesOf(sectors[i]), bytesOf(sectors[i]) + bps);
      bytes = run.data();
    }
    if (int error = Write(uint64_t{sectors[done]} * bps, bytes, (end - done) * bps, phase))
      return error;
    done = end;
  }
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
  ahead_.clear();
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

int FatVolume::FreeChain(uint32_t first) {
  if (int error = Flush()) return error;
  fat_->FreeChain(first);
  return 0;
}

}  // namespace dos
