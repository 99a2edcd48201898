#pragma once

// The directory sectors of a volume as the file services see them: read from the medium once,
// changed in memory, and written back in batches. A batch writes its sectors back in the order
// they were first changed. A change that relies on the changes before it (an ordered one) may
// only join a sector that is not dirty yet or was the last to become dirty: otherwise it waits
// for the batch to be written back, or it could reach the medium before a change it relies on.
// A change that must only follow the changes just made (a new entry after the slots freed in
// front of it) joins the same way, without binding the rest of the batch to its order. A change
// that relies on no other directory sector (a standalone one: a new entry with the slots of its
// long name that share its sector, an entry's fields) joins the batch wherever its sector
// stands, unless the batch holds ordered changes. The long-name slots of a new entry that lie
// in other sectors than the entry (trailing ones) reach the medium after the whole batch, in a
// second pass: the sectors they change are written first as they were without them.

#include <chrono>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

namespace dos {

/// How a change to a directory sector relies on the batch's other changes (see above).
enum class SectorChange { kOrdered, kLast, kStandalone, kTrailing };

/// Cached sectors, with the dirty ones in the order they must be written back.
class SectorCache {
 public:
  /// The bytes of `sector`, or nullptr when it is not cached.
  uint8_t* Find(uint32_t sector);
  /// Keeps `bytes` as the clean content of `sector`; returns them.
  uint8_t* Keep(uint32_t sector, std::vector<uint8_t> bytes);
  /// True when an ordered change to `sector` can join the batch without breaking its order.
  bool MayChange(uint32_t sector) const;
  /// True when a change of `kind` to `sector` can join the batch.
  bool MayChange(uint32_t sector, SectorChange kind) const;
  /// Records that the cached `sector` was changed (MayChange must have said yes).
  void MarkDirty(uint32_t sector);
  /// Writes the 32 bytes at `offset` of the cached `sector` as a change of `kind` (MayChange
  /// must have said yes) and records it.
  void ChangeSlot(uint32_t sector, uint32_t offset, const uint8_t* bytes, SectorChange kind);
  /// True when a dirty sector lies in [first, first + count).
  bool AnyDirtyIn(uint32_t first, uint32_t count) const;
  /// Counts `bytes` of file data written while the batch is open.
  void CountData(uint64_t bytes);
  /// True when the batch has grown or aged beyond its bounds and should be written back.
  bool Due() const;
  /// The dirty sectors, in the order they must reach the medium.
  const std::vector<uint32_t>& DirtyInWriteOrder() const { return dirty_; }
  /// What the first pass writes of the dirty `sector`: its bytes without trailing changes.
  const uint8_t* FirstPassBytes(uint32_t sector);
  /// The sectors with trailing changes, written (as Find has them) in a second pass after
  /// every sector of DirtyInWriteOrder is on the medium.
  const std::vector<uint32_t>& SecondPass() const { return trailing_; }
  /// Ends the batch: every sector is clean.
  void ClearDirty();
  /// True when the cache holds as many sectors as it keeps.
  bool Full() const;
  /// Forgets the clean sectors in [first, first + count).
  void ForgetClean(uint32_t first, uint32_t count);
  /// Forgets every sector, dirty ones included.
  void Clear();

 private:
  bool Dirty(uint32_t sector) const;

  // Looked up for every entry read or written: by hash, not in order.
  std::unordered_map<uint32_t, std::vector<uint8_t>> sectors_;
  std::vector<uint32_t> dirty_;
  std::vector<uint32_t> trailing_;
  // The sectors with trailing changes as the first pass writes them.
  std::map<uint32_t, std::vector<uint8_t>> firstPass_;
  bool ordered_ = false;    // the batch holds an ordered change
  uint64_t dataBytes_ = 0;  // file data written while the batch is open
  std::chrono::steady_clock::time_point batchStart_;
};

}  // namespace dos
