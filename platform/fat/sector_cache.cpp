#include "platform/fat/sector_cache.h"

#include <algorithm>
#include <cstring>

namespace dos {

namespace {

// A cache this large is emptied (after its batch is written back) rather than managed.
constexpr size_t kMaxCachedSectors = 8192;
// What a kill can lose is the files of the batch in progress: a batch is written back once it
// holds this many directory sectors, has seen this much file data written or is this old,
// whichever comes first.
constexpr size_t kMaxDirtySectors = 256;
constexpr uint64_t kMaxBatchData = uint64_t{64} << 20;
constexpr std::chrono::milliseconds kMaxBatchAge{1000};

}  // namespace

uint8_t* SectorCache::Find(uint32_t sector) {
  auto it = sectors_.find(sector);
  return it == sectors_.end() ? nullptr : it->second.data();
}

uint8_t* SectorCache::Keep(uint32_t sector, std::vector<uint8_t> bytes) {
  return sectors_.insert_or_assign(sector, std::move(bytes)).first->second.data();
}

bool SectorCache::MayChange(uint32_t sector) const {
  return MayChange(sector, SectorChange::kOrdered);
}

bool SectorCache::MayChange(uint32_t sector, SectorChange kind) const {
  if (kind == SectorChange::kTrailing) return true;
  // An ordered change could rely on the trailing slots of its sector, which come last.
  if (kind != SectorChange::kStandalone && firstPass_.count(sector)) return false;
  if (dirty_.empty() || dirty_.back() == sector) return true;
  bool dirty = std::find(dirty_.begin(), dirty_.end(), sector) != dirty_.end();
  return !dirty || (kind == SectorChange::kStandalone && !ordered_);
}

void SectorCache::MarkDirty(uint32_t sector) {
  if (dirty_.empty() && trailing_.empty()) batchStart_ = std::chrono::steady_clock::now();
  // The sectors changed last are the likeliest to be changed again.
  if (std::find(dirty_.rbegin(), dirty_.rend(), sector) == dirty_.rend()) dirty_.push_back(sector);
}

void SectorCache::ChangeSlot(uint32_t sector, uint32_t offset, const uint8_t* bytes,
                             SectorChange kind) {
  uint8_t* data = Find(sector);
  if (kind == SectorChange::kTrailing) {
    if (dirty_.empty() && trailing_.empty()) batchStart_ = std::chrono::steady_clock::now();
    auto [at, added] = firstPass_.try_emplace(sector);
    if (added) {
      at->second.assign(data, data + sectors_.at(sector).size());
      trailing_.push_back(sector);
    }
    std::memcpy(data + offset, bytes, 32);
    return;
  }
  ordered_ |= kind == SectorChange::kOrdered;
  std::memcpy(data + offset, bytes, 32);
  auto first = firstPass_.find(sector);
  if (first != firstPass_.end()) std::memcpy(first->second.data() + offset, bytes, 32);
  MarkDirty(sector);
}

const uint8_t* SectorCache::FirstPassBytes(uint32_t sector) {
  auto first = firstPass_.find(sector);
  return first != firstPass_.end() ? first->second.data() : Find(sector);
}

void SectorCache::ClearDirty() {
  dirty_.clear();
  trailing_.clear();
  firstPass_.clear();
  ordered_ = false;
  dataBytes_ = 0;
}

bool SectorCache::Dirty(uint32_t sector) const {
  return std::find(dirty_.begin(), dirty_.end(), sector) != dirty_.end() ||
         firstPass_.count(sector) != 0;
}

bool SectorCache::AnyDirtyIn(uint32_t first, uint32_t count) const {
  auto inside = [&](uint32_t sector) { return sector - first < count; };
  return std::any_of(dirty_.begin(), dirty_.end(), inside) ||
         std::any_of(trailing_.begin(), trailing_.end(), inside);
}

void SectorCache::CountData(uint64_t bytes) {
  if (!dirty_.empty() || !trailing_.empty()) dataBytes_ += bytes;
}

bool SectorCache::Due() const {
  if (dirty_.empty() && trailing_.empty()) return false;
  return dirty_.size() + trailing_.size() >= kMaxDirtySectors || dataBytes_ >= kMaxBatchData ||
         std::chrono::steady_clock::now() - batchStart_ >= kMaxBatchAge;
}

bool SectorCache::Full() const {
  return sectors_.size() >= kMaxCachedSectors;
}

void SectorCache::ForgetClean(uint32_t first, uint32_t count) {
  // A short range sector by sector, a long one through what is cached.
  if (count <= sectors_.size()) {
    for (uint32_t sector = first; sector - first < count; ++sector) {
      auto it = sectors_.find(sector);
      if (it != sectors_.end() && !Dirty(sector)) sectors_.erase(it);
    }
    return;
  }
  for (auto it = sectors_.begin(); it != sectors_.end();)
    it = it->first - first < count && !Dirty(it->first) ? sectors_.erase(it) : std::next(it);
}

void SectorCache::Clear() {
  sectors_.clear();
  ClearDirty();
}

}  // namespace dos
