#include "platform/fat/fat_volume.h"

#include <algorithm>
#include <cstring>

#include "platform/fat/fat_layout.h"
#include "platform/services/dos_error.h"

namespace dos {

namespace {

// Confines the volume to the smaller of its partition and what the image holds: the sectors
// and clusters beyond are no part of it. Refuses a volume whose FAT area does not fit.
std::string Confine(FatGeometry& geometry, const VolumePlace& place, uint64_t storeSize) {
  // Bytes from the volume's start to the end of the image; an offset at or past that end gives 0
  // instead of wrapping round.
  uint64_t room = place.offset >= storeSize ? 0 : storeSize - place.offset;
  // True only where the partition ends before the image does. A volume cut short by the image
  // itself keeps its claimed geometry, and the constructor's length_ then bounds the access.
  bool partitioned = place.length < room;
  room = std::min(room, place.length);
  uint64_t fatArea = uint64_t{geometry.rootDirFirstSector} * geometry.bytesPerSector;
  if (fatArea > room)
    return partitioned ? "the partition is shorter than its volume's FAT"
                       : "the image is shorter than its FAT";
  uint64_t sectors = room / geometry.bytesPerSector;
  if (!partitioned || sectors >= geometry.totalSectors) return "";
  // Also keeps the subtraction below from wrapping when the partition ends before the data area.
  if (sectors < geometry.firstDataSector) return "the partition is shorter than its volume's FAT";
  geometry.totalSectors = static_cast<uint32_t>(sectors);
  // Rounds down, so a partial cluster at the end is not used: 1000 sectors with data from sector
  // 33 and 4 sectors per cluster give 967 / 4 = 241 clusters, and 3 sectors are left over.
  geometry.clusterCount =
      static_cast<uint32_t>((sectors - geometry.firstDataSector) / geometry.sectorsPerCluster);
  return "";
}

}  // namespace

std::shared_ptr<FatVolume> FatVolume::Mount(std::unique_ptr<ByteStore> store,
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

FatVolume::FatVolume(std::unique_ptr<ByteStore> store, uint64_t offset, const FatGeometry& geometry,
                     size_t fatCacheBytes)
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

uint64_t FatVolume::AheadBytes(uint64_t offset, size_t count) const {
  uint64_t most = std::min<uint64_t>(kGatherBytes, length_ - offset);
  uint64_t dataStart = uint64_t{geometry_.firstDataSector} * geometry_.bytesPerSector;
  // A fixed root directory is read ahead to its end.
  if (offset < dataStart) return std::clamp<uint64_t>(dataStart - offset, count, most);
  if (!fat_) return most;
  // Free clusters hold nothing any read wants, and an image's free space may be a hole of a
  // sparse file, which the host's own read-ahead fills with megabytes of zeroed pages: the
  // bytes ahead end with the clusters in use that follow the one asked for.
  uint64_t clusterBytes = geometry_.ClusterBytes();
  uint64_t cluster = (offset - dataStart) / clusterBytes + 2;
  uint64_t end = dataStart + (cluster - 1) * clusterBytes;  // the end of `cluster`
  while (end < offset + most && cluster < geometry_.clusterCount + 1 &&
         fat_->InUse(static_cast<uint32_t>(cluster + 1))) {
    ++cluster;
    end += clusterBytes;
  }
  return std::clamp<uint64_t>(end - offset, count, most);
}

int FatVolume::ReadAhead(uint64_t offset, void* buffer, size_t count) const {
  uint32_t bps = geometry_.bytesPerSector;
  uint64_t rootStart = uint64_t{geometry_.rootDirFirstSector} * bps;
  bool inRoot = geometry_.rootDirSectors != 0 && offset >= rootStart &&
                offset < uint64_t{geometry_.firstDataSector} * bps;
  bool inData = offset >= uint64_t{geometry_.firstDataSector} * bps;
  if (count >= kGatherBytes / 2 || !(inRoot || inData))
    return store_->Read(offset_ + offset, buffer, count);
  if (offset < aheadOffset_ || offset + count > aheadOffset_ + ahead_.size()) {
    ahead_.resize(static_cast<size_t>(AheadBytes(offset, count)));
    // Where the bytes beyond cannot be read, only the ones asked for are.
    if (store_->Read(offset_ + offset, ahead_.data(), ahead_.size()) != 0) {
      ahead_.clear();
      return store_->Read(offset_ + offset, buffer, count);
    }
    aheadOffset_ = offset;
  }
  std::memcpy(buffer, ahead_.data() + (offset - aheadOffset_), count);
  return 0;
}

int FatVolume::Read(uint64_t offset, void* buffer, size_t count) const {
  if (offset > length_ || count > length_ - offset) return kErrorSeek;
  if (int error = ReadAhead(offset, buffer, count)) return error;
  // What is gathered and not yet written is read as written.
  uint64_t from = std::max(offset, pendingOffset_);
  uint64_t to = std::min(offset + count, pendingOffset_ + pending_.size());
  if (from < to)
    std::memcpy(static_cast<uint8_t*>(buffer) + (from - offset),
                pending_.data() + (from - pendingOffset_), to - from);
  return 0;
}

int FatVolume::Write(uint64_t offset, const void* buffer, size_t count, WritePhase phase) {
  // A write of another kind than the last waits until the last kind is on the medium (a
  // no-op unless the store must survive power loss); writes of one kind share one flush.
  if (store_->readOnly()) return kErrorWriteProtect;
  if (writeBackError_) return Failure();
  if (offset > length_ || count > length_ - offset) return kErrorSeek;
  if (phase != WritePhase::kMark)
    if (int error = MarkInUse()) return error;
  if (phase != WritePhase::kData)
    if (int error = WritePendingData()) return error;
  ahead_.clear();
  // The next batch's data relies on nothing the long-name slots before it hold: they share
  // an epoch.
  bool shared = phase_ == WritePhase::kTrailingSlots && phase == WritePhase::kData;
  if (phase_ != phase && phase_ != WritePhase::kNone && !shared)
    if (int error = store_->Flush()) return error;
  phase_ = phase;
  return store_->Write(offset_ + offset, buffer, count);
}

int FatVolume::WritePendingData() {
  if (pending_.empty()) return 0;
  std::vector<uint8_t> bytes;
  bytes.swap(pending_);
  int error = Write(pendingOffset_, bytes.data(), bytes.size(), WritePhase::kData);
  bytes.clear();
  pending_.swap(bytes);  // the buffer is kept for the next gather
  if (!error) return 0;
  // The files whose data went down with it are those of the batch.
  for (const auto& [path, sector] : batchFiles_) lostFiles_.push_back(path);
  batchFiles_.clear();
  writeBackError_ = error;
  return Failure();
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

int FatVolume::Suspend() {
  // The program this one waits for finds the volume clean, as everything is written.
  int error = Flush();
  if (!error) error = MarkClean();
  if (int lent = store_->Lend()) return lent;
  return error;
}

int FatVolume::Resume() {
  ahead_.clear();  // another program may have written anything
  if (int reclaimed = store_->Reclaim()) return reclaimed;
  // The program it was lent to may have changed anything.
  int error = Reset();
  if (int reload = LoadFat()) return reload;
  return error;
}

// Prepares for writing `count` sectors from `first` past the cache: dirty ones are written back,
// which makes them clean, and then all of them can be forgotten.
int FatVolume::ForgetCached(uint32_t first, uint32_t count) {
  if (cache_.AnyDirtyIn(first, count)) {
    if (int error = WriteBack()) return error;
  }
  cache_.ForgetClean(first, count);
  // Sectors of an indexed directory written as data (a removed directory's clusters reused).
  std::vector<uint32_t> owners;
  // The difference is compared because first + count could overflow. The owners are collected
  // before anything is dropped, since DropIndex erases from the map walked here.
  for (auto at = indexedSectors_.lower_bound(first);
       at != indexedSectors_.end() && at->first - first < count; ++at)
    owners.push_back(at->second);
  for (uint32_t owner : owners) DropIndex(owner);
  return 0;
}

int FatVolume::ReadSectors(uint32_t first, uint32_t count, void* buffer) {
  if (first > geometry_.totalSectors || count > geometry_.totalSectors - first) return kErrorSeek;
  // Absolute reads see what the file services wrote.
  if (int error = WriteBack()) return error;
  // Sectors asked for by number are few and scattered (the mover's): they are read as asked,
  // without the read-ahead that serves the file services' small reads.
  uint64_t offset = uint64_t{first} * geometry_.bytesPerSector;
  size_t bytes = size_t{count} * geometry_.bytesPerSector;
  if (offset > length_ || bytes > length_ - offset) return kErrorSeek;
  return store_->Read(offset_ + offset, buffer, bytes);
}

int FatVolume::WriteSectors(uint32_t first, uint32_t count, const void* buffer) {
  if (readOnly()) return kErrorWriteProtect;
  if (first > geometry_.totalSectors || count > geometry_.totalSectors - first) return kErrorSeek;
  // Cached changes go out first; written later, they would overwrite what the caller stores here.
  if (int error = WriteBack()) return error;
  uint32_t bps = geometry_.bytesPerSector;
  int error = Write(uint64_t{first} * bps, buffer, size_t{count} * bps, WritePhase::kSectors);
  // The mover orders its sector writes one by one (new entry, "..", old entry): each is
  // durable before the next.
  if (!error) error = Flush();
  // From here on the steps run after a failed write too, since part of the sectors may have
  // changed.
  cache_.ForgetClean(first, count);  // nothing is dirty after the write-back
  // Written directly, any directory may have changed.
  DropIndexes();
  uint64_t fatFirst = FatCopyOffset(geometry_.activeFat) / bps;
  // With the FAT in sectors 1 to 9, a write to sector 0 alone gives 0 + 1 > 1, which is false, and
  // reloads nothing; a write to sector 9 does reload it.
  bool touchesFat = first < fatFirst + geometry_.sectorsPerFat && first + count > fatFirst;
  if (touchesFat) {
    if (int reload = LoadFat()) return reload;
  }
  return error;
}

int FatVolume::ReadData(uint64_t offset, void* buffer, size_t count) {
  return Read(offset, buffer, count);
}

int FatVolume::WriteData(uint64_t offset, const void* buffer, size_t count, size_t slack) {
  return PutData(offset, buffer, count, slack, true);
}

int FatVolume::PutData(uint64_t offset, const void* buffer, size_t count, size_t slack,
                       bool gather) {
  if (count == 0) return 0;
  if (store_->readOnly()) return kErrorWriteProtect;
  if (writeBackError_) return Failure();
  if (offset > length_ || count > length_ - offset) return kErrorSeek;
  uint32_t bps = geometry_.bytesPerSector;
  if (int error = ForgetCached(static_cast<uint32_t>(offset / bps),
                               static_cast<uint32_t>((offset % bps + count + bps - 1) / bps)))
    return error;
  // A write that starts within what is gathered, or in the slack after it, joins it.
  bool joins =
      gather && !pending_.empty() && offset >= pendingOffset_ && offset <= pendingSlackEnd_;
  if (!joins)
    if (int error = WritePendingData()) return error;
  // Half of a gather or more is written as it comes.
  if (!gather || (pending_.empty() && count >= kGatherBytes / 2)) {
    if (int error = Write(offset, buffer, count, WritePhase::kData)) return error;
  } else {
    if (pending_.empty()) pendingOffset_ = offset;
    size_t at = static_cast<size_t>(offset - pendingOffset_);
    // What lies inside the gathered bytes is copied over them, the rest appended after them.
    size_t inside = std::min(count, pending_.size() - std::min(at, pending_.size()));
    if (inside > 0) std::memcpy(pending_.data() + at, buffer, inside);
    if (inside < count) {
      if (at > pending_.size()) pending_.resize(at);  // a gap of slack is zeros
      const uint8_t* rest = static_cast<const uint8_t*>(buffer) + inside;
      pending_.insert(pending_.end(), rest, rest + (count - inside));
      pendingSlackEnd_ = offset + count + slack;
    }
    if (pending_.size() >= kGatherBytes)
      if (int error = WritePendingData()) return error;
  }
  // A long file ages and fills the batch of the files before it as a directory write would.
  cache_.CountData(count);
  return cache_.Due() ? WriteBack() : 0;
}

int FatVolume::ZeroCluster(uint32_t cluster, const std::vector<FatEntry>& entries) {
  std::vector<uint8_t> bytes(geometry_.ClusterBytes());
  for (size_t i = 0; i < entries.size() && (i + 1) * 32 <= bytes.size(); ++i)
    std::memcpy(bytes.data() + i * 32, entries[i].bytes, 32);
  // Written at once: a directory's new cluster is seldom followed by more data.
  uint32_t first = geometry_.ClusterSector(cluster);
  uint32_t bps = geometry_.bytesPerSector;
  if (int error = PutData(uint64_t{first} * bps, bytes.data(), bytes.size(), 0, false))
    return error;
  // Its sectors are known now: kept, the directory's next look at them reads nothing (past a
  // new cluster an image often holds no data yet, which the host reads slowly).
  for (uint32_t s = 0; s < geometry_.sectorsPerCluster && !cache_.Full(); ++s) {
    const uint8_t* at = bytes.data() + size_t{s} * bps;
    cache_.Keep(first + s, std::vector<uint8_t>(at, at + bps));
  }
  return 0;
}

// `data` points into the cache. A later call may empty a full cache, so copy what is needed before
// asking for another sector.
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

}  // namespace dos
