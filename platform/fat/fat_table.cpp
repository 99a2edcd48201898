#include "platform/fat/fat_table.h"

#include <algorithm>
#include <cstring>

#include "platform/fat/fat_layout.h"
#include "platform/services/dos_error.h"

namespace dos {

namespace {

// A FAT32 window: 64 KiB, whole sectors of any size, whole entries.
constexpr size_t kWindowBytes = size_t{64} << 10;

}  // namespace

FatTable::FatTable(const FatGeometry& geometry, FatSectorReader read, size_t cacheBytes,
                   std::optional<uint32_t> freeCount)
    : geometry_(geometry), read_(std::move(read)), cacheBytes_(cacheBytes), freeCount_(freeCount) {
  size_t fatBytes = size_t{geometry_.sectorsPerFat} * geometry_.bytesPerSector;
  // FAT12 entries straddle sectors, and FAT12/16 FATs are small: they are one window.
  windowBytes_ = geometry_.type == FatType::kFat32
                     ? std::max<size_t>(kWindowBytes, geometry_.bytesPerSector)
                     : fatBytes;
  windows_.resize((fatBytes + windowBytes_ - 1) / windowBytes_);
}

FatTable::FatTable(const FatGeometry& geometry, std::vector<uint8_t> bytes)
    : FatTable(geometry, [whole = std::move(bytes), bps = geometry.bytesPerSector](
                             uint32_t first, uint32_t count, uint8_t* out) {
        std::memcpy(out, whole.data() + size_t{first} * bps, size_t{count} * bps);
        return 0;
      }) {}

uint32_t FatTable::WindowSectors(uint32_t window) const {
  uint32_t per = static_cast<uint32_t>(windowBytes_ / geometry_.bytesPerSector);
  return std::min(per, geometry_.sectorsPerFat - window * per);
}

FatTable::Window* FatTable::Load(uint32_t window) const {
  if (Window* held = windows_[window].get()) return held;
  auto fresh = std::make_unique<Window>();
  fresh->bytes.resize(size_t{WindowSectors(window)} * geometry_.bytesPerSector);
  uint32_t first = static_cast<uint32_t>(window * (windowBytes_ / geometry_.bytesPerSector));
  if (int error = read_(first, WindowSectors(window), fresh->bytes.data())) {
    if (!readError_) readError_ = error;
    return nullptr;
  }
  EvictOver();
  windows_[window] = std::move(fresh);
  loaded_.push_back(window);
  return windows_[window].get();
}

// Lets the clean windows used longest ago go until one more fits in the bound; windows that
// hold changed sectors stay, as the write-back writes them from memory.
void FatTable::EvictOver() const {
  while ((loaded_.size() + 1) * windowBytes_ > cacheBytes_) {
    auto oldest = loaded_.end();
    for (auto it = loaded_.begin(); it != loaded_.end(); ++it) {
      const Window& window = *windows_[*it];
      if (window.dirty) continue;
      if (oldest == loaded_.end() || window.lastUse < windows_[*oldest]->lastUse) oldest = it;
    }
    if (oldest == loaded_.end()) return;
    windows_[*oldest].reset();
    *oldest = loaded_.back();
    loaded_.pop_back();
  }
}

uint8_t* FatTable::At(size_t offset) const {
  Window* window = Load(static_cast<uint32_t>(offset / windowBytes_));
  if (!window) return nullptr;
  window->lastUse = ++clock_;
  return window->bytes.data() + offset % windowBytes_;
}

uint32_t FatTable::Get(uint32_t cluster) const {
  const uint8_t* at = At(Offset(cluster));
  return at ? DecodeFatEntry(geometry_.type, cluster, at) : BadClusterMark(geometry_.type);
}

void FatTable::Set(uint32_t cluster, uint32_t value) {
  if (!geometry_.IsDataCluster(cluster)) return;
  // Allocation sets every cluster it takes: the entry's place is found once.
  size_t offset = Offset(cluster);
  uint8_t* at = At(offset);
  uint32_t old = at ? DecodeFatEntry(geometry_.type, cluster, at) : BadClusterMark(geometry_.type);
  if (!at) at = At(offset);  // a window whose read failed is read once more
  if (!at) return;
  if (freeCount_) *freeCount_ += (value == 0) - (old == 0);
  EncodeFatEntry(geometry_.type, cluster, value, at);
  if (old != 0) ++relinks_;
  windows_[offset / windowBytes_]->dirty = true;
  uint32_t first = static_cast<uint32_t>(offset / geometry_.bytesPerSector);
  uint32_t second =
      static_cast<uint32_t>((offset + FatEntrySpan(geometry_.type) - 1) / geometry_.bytesPerSector);
  // Clusters are mostly changed in order: most are in the sector marked last.
  for (uint32_t sector : {first, second})
    if (changed_.empty() || *changed_.rbegin() != sector) changed_.insert(changed_.end(), sector);
}

void FatTable::SetVolumeFlags(uint32_t value) {
  if (uint8_t* at = At(Offset(1))) EncodeFatEntry(geometry_.type, 1, value, at);
}

void FatTable::ClearChanged() {
  changed_.clear(), taken_.clear(), attached_.clear();
  for (uint32_t window : loaded_) windows_[window]->dirty = false;
}

const uint8_t* FatTable::SectorBytes(uint32_t index) const {
  return At(size_t{index} * geometry_.bytesPerSector);
}

uint32_t FatTable::freeCount() const {
  if (!freeCount_) {
    uint32_t counted = CountFree();
    if (readError_) return 0;
    freeCount_ = counted;
  }
  return *freeCount_;
}

// One pass, window by window: windows are kept while the bound has room for them, the others
// read into one buffer and not kept.
uint32_t FatTable::CountFree() const {
  std::vector<uint8_t> buffer;
  uint32_t current = UINT32_MAX, count = 0;
  const uint8_t* bytes = nullptr;
  for (uint32_t c = 2; c < geometry_.clusterCount + 2; ++c) {
    size_t offset = Offset(c);
    uint32_t window = static_cast<uint32_t>(offset / windowBytes_);
    if (window != current) {
      current = window;
      if (!windows_[window] && (loaded_.size() + 1) * windowBytes_ <= cacheBytes_ && !Load(window))
        return 0;
      if (windows_[window]) {
        bytes = windows_[window]->bytes.data();
      } else {
        buffer.resize(size_t{WindowSectors(window)} * geometry_.bytesPerSector);
        uint32_t first = static_cast<uint32_t>(window * (windowBytes_ / geometry_.bytesPerSector));
        if (int error = read_(first, WindowSectors(window), buffer.data())) {
          if (!readError_) readError_ = error;
          return 0;
        }
        bytes = buffer.data();
      }
    }
    count += DecodeFatEntry(geometry_.type, c, bytes + offset % windowBytes_) == 0;
  }
  return count;
}

size_t FatTable::Offset(uint32_t cluster) const {
  return static_cast<size_t>(FatEntryOffset(geometry_.type, cluster));
}

std::pair<uint32_t, uint32_t> FatTable::SectorsOf(uint32_t cluster) const {
  size_t at = Offset(cluster);
  size_t last = at + FatEntrySpan(geometry_.type) - 1;
  return {static_cast<uint32_t>(at / geometry_.bytesPerSector),
          static_cast<uint32_t>(last / geometry_.bytesPerSector)};
}

std::set<uint32_t> FatTable::AttachingSectors() const {
  std::set<uint32_t> sectors;
  for (const auto& [cluster, old] : attached_) {
    auto [first, second] = SectorsOf(cluster);
    sectors.insert(first);
    sectors.insert(second);
  }
  return sectors;
}

std::vector<uint8_t> FatTable::HeldBackBytes(uint32_t index) const {
  uint32_t bps = geometry_.bytesPerSector;
  std::vector<uint8_t> sector(SectorBytes(index), SectorBytes(index) + bps);
  size_t span = FatEntrySpan(geometry_.type);
  for (const auto& [cluster, old] : attached_) {
    auto [first, second] = SectorsOf(cluster);
    if (first != index && second != index) continue;
    // A 12-bit entry may straddle two sectors: each gets its own part of the old value.
    size_t at = Offset(cluster);
    uint8_t entry[4];
    std::copy_n(At(at), span, entry);
    EncodeFatEntry(geometry_.type, cluster, old, entry);
    for (size_t i = 0; i < span; ++i)
      if ((at + i) / bps == index) sector[(at + i) % bps] = entry[i];
  }
  return sector;
}

ChainStep FatTable::Next(uint32_t cluster, uint32_t& next) const {
  if (!geometry_.IsDataCluster(cluster)) return ChainStep::kBroken;
  uint32_t value = Get(cluster);
  if (IsEndOfChain(geometry_.type, value)) return ChainStep::kEnd;
  if (!geometry_.IsDataCluster(value)) return ChainStep::kBroken;
  next = value;
  return ChainStep::kNext;
}

bool FatTable::InUse(uint32_t cluster) const {
  if (!geometry_.IsDataCluster(cluster)) return false;
  uint32_t value = Get(cluster);
  return value != 0 && value != BadClusterMark(geometry_.type);
}

// The cluster after `cluster` within its chain, or 0 where the chain ends (`end` says how).
uint32_t FatTable::Follow(uint32_t cluster, ChainEnd& end) const {
  uint32_t next = 0;
  ChainStep how = Next(cluster, next);
  if (how == ChainStep::kNext && InUse(next)) return next;
  end = how == ChainStep::kEnd ? ChainEnd::kEnd : ChainEnd::kBroken;
  return 0;
}

// Brent's cycle detection: the hare runs ahead and the tortoise jumps to it at every power of
// two, so a loop is met within a few times the clusters before the first repeat; a second
// pass with the hare one loop ahead finds where the loop closes.
ChainExtent FatTable::Extent(uint32_t first) const {
  ChainExtent extent;
  if (!InUse(first)) return extent;
  uint32_t tortoise = first, hare = first, power = 1, loop = 0, seen = 1;
  for (;;) {
    uint32_t next = Follow(hare, extent.end);
    if (next == 0) {
      extent.length = seen;
      if (extent.end == ChainEnd::kEnd) extent.last = hare;
      return extent;
    }
    hare = next, ++loop;
    if (hare == tortoise) break;
    ++seen;
    if (loop == power) tortoise = hare, power *= 2, loop = 0;
  }
  ChainEnd ignored;
  tortoise = hare = first;
  for (uint32_t i = 0; i < loop; ++i) hare = Follow(hare, ignored);
  uint32_t before = 0;  // clusters before the loop's first one
  for (; tortoise != hare; ++before)
    tortoise = Follow(tortoise, ignored), hare = Follow(hare, ignored);
  extent.length = before + loop;
  extent.end = ChainEnd::kLoop;
  return extent;
}

uint32_t FatTable::LastOf(uint32_t first) const {
  if (knownEnd_ && knownEnd_->first == first && knownEnd_->relinks == relinks_)
    return knownEnd_->last;
  return Extent(first).last;
}

void FatTable::Extended(uint32_t first, uint32_t last) {
  knownEnd_ = KnownEnd{first, last, relinks_};
}

uint32_t FatTable::Allocate(uint32_t previous) {
  if (freeCount() == 0) return 0;
  uint32_t limit = geometry_.clusterCount + 2;
  for (uint32_t step = 0; step < geometry_.clusterCount; ++step) {
    uint32_t c = hint_ + step;
    if (c >= limit) c -= geometry_.clusterCount;
    if (Get(c) != 0) continue;
    Set(c, EndMark());
    // Taken mostly in order: kept sorted, most go at the end.
    if (taken_.empty() || taken_.back() < c)
      taken_.push_back(c);
    else
      taken_.insert(std::lower_bound(taken_.begin(), taken_.end(), c), c);
    // A link from a cluster taken in this write-back joins clusters no chain on the medium
    // reaches yet; a link from any other attaches them and goes in the second step.
    bool joins = previous && (taken_[taken_.size() > 1 ? taken_.size() - 2 : 0] == previous ||
                              std::binary_search(taken_.begin(), taken_.end(), previous));
    if (previous && !joins) attached_.try_emplace(previous, Get(previous));
    if (previous) Set(previous, c);
    hint_ = c + 1 < limit ? c + 1 : 2;
    return c;
  }
  return 0;
}

void FatTable::FreeChain(uint32_t first) {
  uint32_t cluster = first;
  for (uint32_t step = 0; step < geometry_.clusterCount && geometry_.IsDataCluster(cluster);
       ++step) {
    if (Get(cluster) == 0) return;  // already free: the chain went astray or looped
    uint32_t next = 0;
    ChainStep how = Next(cluster, next);
    if (how == ChainStep::kBroken) return;  // a bad-cluster mark stays where it is
    Set(cluster, 0);
    if (how != ChainStep::kNext) return;
    cluster = next;
  }
}

}  // namespace dos
