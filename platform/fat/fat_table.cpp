#include "platform/fat/fat_table.h"

#include <algorithm>

#include "platform/fat/fat_layout.h"

namespace dos {

FatTable::FatTable(const FatGeometry& geometry, std::vector<uint8_t> bytes)
    : geometry_(geometry), bytes_(std::move(bytes)) {
  for (uint32_t c = 2; c < geometry_.clusterCount + 2; ++c) freeCount_ += Get(c) == 0;
}

uint32_t FatTable::Get(uint32_t cluster) const {
  return DecodeFatEntry(geometry_.type, cluster, bytes_.data() + Offset(cluster));
}

void FatTable::Set(uint32_t cluster, uint32_t value) {
  if (!geometry_.IsDataCluster(cluster)) return;
  uint32_t old = Get(cluster);
  freeCount_ += (value == 0) - (old == 0);
  EncodeFatEntry(geometry_.type, cluster, value, bytes_.data() + Offset(cluster));
  auto [first, second] = SectorsOf(cluster);
  changed_.insert(first);
  changed_.insert(second);
}

void FatTable::SetVolumeFlags(uint32_t value) {
  EncodeFatEntry(geometry_.type, 1, value, bytes_.data() + Offset(1));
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
    // A 12-bit entry may straddle two sectors: each gets its own part of the old value.
    size_t at = Offset(cluster);
    uint8_t entry[4];
    std::copy_n(bytes_.data() + at, span, entry);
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

uint32_t FatTable::Allocate(uint32_t previous) {
  if (freeCount_ == 0) return 0;
  uint32_t limit = geometry_.clusterCount + 2;
  for (uint32_t step = 0; step < geometry_.clusterCount; ++step) {
    uint32_t c = hint_ + step;
    if (c >= limit) c -= geometry_.clusterCount;
    if (Get(c) != 0) continue;
    Set(c, EndMark());
    taken_.insert(c);
    // A link from a cluster taken in this write-back joins clusters no chain on the medium
    // reaches yet; a link from any other attaches them and goes in the second step.
    if (previous && !taken_.count(previous)) attached_.try_emplace(previous, Get(previous));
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
