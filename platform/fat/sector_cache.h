#pragma once

// The directory sectors of a volume as the file services see them: read from the medium once,
// changed in memory, and written back in batches. A batch writes its sectors back in the order
// they were first changed, so that it may only take a change to a sector that is not dirty yet
// or was the last to become dirty: any other change must wait for the batch to be written back,
// or a later change could reach the medium before an earlier one that it relies on.

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

namespace dos {

/// Cached sectors, with the dirty ones in the order they must be written back.
class SectorCache {
 public:
  /// The bytes of `sector`, or nullptr when it is not cached.
  uint8_t* Find(uint32_t sector);
  /// Keeps `bytes` as the clean content of `sector`; returns them.
  uint8_t* Keep(uint32_t sector, std::vector<uint8_t> bytes);
  /// True when a change to `sector` can join the batch without breaking its order.
  bool MayChange(uint32_t sector) const;
  /// Records that the cached `sector` was changed (MayChange must have said yes).
  void MarkDirty(uint32_t sector);
  /// True when a dirty sector lies in [first, first + count).
  bool AnyDirtyIn(uint32_t first, uint32_t count) const;
  /// True when the batch has grown or aged beyond its bounds and should be written back.
  bool Due() const;
  /// The dirty sectors, in the order they must reach the medium.
  const std::vector<uint32_t>& DirtyInWriteOrder() const { return dirty_; }
  /// Ends the batch: every sector is clean.
  void ClearDirty() { dirty_.clear(); }
  /// True when the cache holds as many sectors as it keeps.
  bool Full() const;
  /// Forgets the clean sectors in [first, first + count).
  void ForgetClean(uint32_t first, uint32_t count);
  /// Forgets every sector, dirty ones included.
  void Clear();

 private:
  std::map<uint32_t, std::vector<uint8_t>> sectors_;
  std::vector<uint32_t> dirty_;
  std::chrono::steady_clock::time_point batchStart_;
};

}  // namespace dos
