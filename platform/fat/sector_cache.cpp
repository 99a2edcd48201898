#include "platform/fat/sector_cache.h"

#include <algorithm>

namespace dos {

namespace {

// A cache this large is emptied (after its batch is written back) rather than managed.
constexpr size_t kMaxCachedSectors = 8192;
// What a kill can lose is the files of the batch in progress: a batch is written back once it
// holds this many directory sectors or is this old, whichever comes first.
constexpr size_t kMaxDirtySectors = 256;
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
  if (dirty_.empty() || dirty_.back() == sector) return true;
  return std::find(dirty_.begin(), dirty_.end(), sector) == dirty_.end();
}

void SectorCache::MarkDirty(uint32_t sector) {
  if (dirty_.empty()) batchStart_ = std::chrono::steady_clock::now();
  if (dirty_.empty() || dirty_.back() != sector) dirty_.push_back(sector);
}

bool SectorCache::AnyDirtyIn(uint32_t first, uint32_t count) const {
  return std::any_of(dirty_.begin(), dirty_.end(),
                     [&](uint32_t sector) { return sector - first < count; });
}

bool SectorCache::Due() const {
  if (dirty_.empty()) return false;
  return dirty_.size() >= kMaxDirtySectors ||
         std::chrono::steady_clock::now() - batchStart_ >= kMaxBatchAge;
}

bool SectorCache::Full() const {
  return sectors_.size() >= kMaxCachedSectors;
}

void SectorCache::ForgetClean(uint32_t first, uint32_t count) {
  auto it = sectors_.lower_bound(first);
  while (it != sectors_.end() && it->first - first < count) {
    bool dirty = std::find(dirty_.begin(), dirty_.end(), it->first) != dirty_.end();
    it = dirty ? std::next(it) : sectors_.erase(it);
  }
}

void SectorCache::Clear() {
  sectors_.clear();
  dirty_.clear();
}

}  // namespace dos
