#pragma once

// The file allocation table of a volume: its entries, allocation and freeing of clusters, and
// bounded chain walks. A FAT32 table is read in windows of sectors as they are needed and kept
// within a bound of memory; the sectors it changes are remembered so that the volume can write
// them to every FAT copy.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/fat/fat_geometry.h"

namespace dos {

/// What following one link of a chain gives.
enum class ChainStep { kNext, kEnd, kBroken };

/// How a chain ends: at an end mark, at a link to a cluster that holds no chain (free, bad or
/// outside the volume), or where a cluster repeats.
enum class ChainEnd { kEnd, kBroken, kLoop };

/// The clusters of a chain that hold its data: from the first, each in use and each once.
struct ChainExtent {
  uint32_t length = 0;  // 0 when the first cluster itself is free, bad or outside the volume
  uint32_t last = 0;    // the last of them, when the chain ends at an end mark
  ChainEnd end = ChainEnd::kBroken;
};

/// Reads `count` sectors of the FAT from sector `first` (relative to the FAT's start) into
/// `out`; returns a DOS error.
using FatSectorReader = std::function<int(uint32_t first, uint32_t count, uint8_t* out)>;

/// What a FAT32 table may keep in memory, in bytes (its changed sectors aside).
inline constexpr size_t kFatCacheBytes = size_t{64} << 20;

/// The FAT of one volume (the copy the volume reads).
class FatTable {
 public:
  /// Reads the FAT through `read` as it is needed: a FAT32 FAT in windows, keeping at most
  /// `cacheBytes` of clean ones; any smaller FAT whole. `freeCount` is the free cluster count
  /// where one is known (FSInfo's); otherwise it is counted when first asked for.
  FatTable(const FatGeometry& geometry, FatSectorReader read, size_t cacheBytes = kFatCacheBytes,
           std::optional<uint32_t> freeCount = std::nullopt);
  /// Takes the bytes of the whole FAT (sectorsPerFat whole sectors).
  FatTable(const FatGeometry& geometry, std::vector<uint8_t> bytes);

  /// The raw entry of `cluster` (0 .. clusterCount + 1). Where its sectors cannot be read it is
  /// the bad-cluster mark, which ends every chain and is never taken, and readError() tells.
  uint32_t Get(uint32_t cluster) const;
  /// The first error met reading the FAT, 0 while there is none.
  int readError() const { return readError_; }
  /// Stores `value` as the entry of `cluster` and marks its sectors changed.
  void Set(uint32_t cluster, uint32_t value);
  /// Stores `value` as entry 1 (FAT32's volume flags), which the volume writes to the medium
  /// itself: no sector is marked changed.
  void SetVolumeFlags(uint32_t value);
  /// The FAT sectors that hold the entry of `cluster`.
  std::pair<uint32_t, uint32_t> SectorsOf(uint32_t cluster) const;
  /// The end-of-chain value of this FAT width.
  uint32_t EndMark() const { return EndOfChainMark(geometry_.type); }
  /// True for a data cluster whose entry is neither free nor the bad-cluster mark.
  bool InUse(uint32_t cluster) const;

  /// Follows the link of data cluster `cluster`: kNext with `next` set, kEnd at an
  /// end-of-chain entry, kBroken for a free, reserved, bad or out-of-range entry.
  ChainStep Next(uint32_t cluster, uint32_t& next) const;
  /// The extent of the chain that starts at `first`; its cost is bounded by the chain's real
  /// length, also when it loops, and it takes no memory.
  ChainExtent Extent(uint32_t first) const;
  /// Extent(first).last; the chain last noted by Extended is not walked again while no entry
  /// in use has changed since (a directory grows by a cluster at a time).
  uint32_t LastOf(uint32_t first) const;
  /// Notes that the chain that starts at `first` now ends at the end mark of `last`.
  void Extended(uint32_t first, uint32_t last);

  /// Takes a free cluster, marks it as the end of a chain and links `previous` (when not 0)
  /// to it. Returns the cluster, or 0 when the volume is full.
  uint32_t Allocate(uint32_t previous);
  /// Frees the chain that starts at `first`, as far as it is intact and at most clusterCount
  /// clusters.
  void FreeChain(uint32_t first);

  /// The free clusters: counted by one pass over the FAT when not known (0 on a read error).
  uint32_t freeCount() const;
  /// Where the search for a free cluster goes on: the cluster after the last one taken.
  uint32_t nextFreeHint() const { return hint_; }
  /// Lets the search for a free cluster begin at `cluster` (FAT32's FSInfo hint), when it is a
  /// data cluster of the volume.
  void ContinueSearchAt(uint32_t cluster) {
    if (geometry_.IsDataCluster(cluster)) hint_ = cluster;
  }
  /// A write-back goes in two steps, so that a chain on the medium never runs into a free
  /// cluster whatever part of it is written: first every changed FAT sector (relative to the
  /// FAT's start) as HeldBackBytes gives it, with the new end marks, the links among newly
  /// taken clusters and the freed entries, but every link that attaches new clusters to a chain
  /// already on the medium still at its old value; then the sectors that hold those links, as
  /// SectorBytes gives them.
  const std::set<uint32_t>& ChangedSectors() const { return changed_; }
  /// The sectors of the second step: those that hold a link attaching new clusters.
  std::set<uint32_t> AttachingSectors() const;
  /// The bytes of the changed sector `index` for the first step.
  std::vector<uint8_t> HeldBackBytes(uint32_t index) const;
  bool HasChanges() const { return !changed_.empty(); }
  /// Forgets the changed sectors once they are written: their windows may be let go again.
  void ClearChanged();
  /// The bytes of the changed FAT sector `index` (its window is kept until ClearChanged).
  const uint8_t* SectorBytes(uint32_t index) const;
  /// The FAT bytes held in memory now.
  size_t cachedBytes() const { return loaded_.size() * windowBytes_; }

 private:
  struct Window {
    std::vector<uint8_t> bytes;
    uint64_t lastUse = 0;
    bool dirty = false;  // holds a changed sector: kept until the write-back
  };

  size_t Offset(uint32_t cluster) const;
  uint32_t Follow(uint32_t cluster, ChainEnd& end) const;
  /// The bytes of the FAT at byte `offset`, its window read where needed; nullptr on an error.
  uint8_t* At(size_t offset) const;
  Window* Load(uint32_t window) const;
  void EvictOver() const;
  uint32_t WindowSectors(uint32_t window) const;
  uint32_t CountFree() const;

  FatGeometry geometry_;
  FatSectorReader read_;
  size_t windowBytes_;
  size_t cacheBytes_;
  mutable std::vector<std::unique_ptr<Window>> windows_;  // by window number; null: not read
  mutable std::vector<uint32_t> loaded_;                  // the numbers of the windows read
  mutable uint64_t clock_ = 0;
  mutable int readError_ = 0;
  std::set<uint32_t> changed_;
  std::vector<uint32_t> taken_;  // clusters taken since the last write-back, in order
  // Clusters of chains on the medium linked to a newly taken one, with their old values.
  std::map<uint32_t, uint32_t> attached_;
  mutable std::optional<uint32_t> freeCount_;
  uint32_t hint_ = 2;     // where the search for a free cluster starts
  uint64_t relinks_ = 0;  // changes of entries in use: while it stands, every chain stands
  struct KnownEnd {
    uint32_t first = 0, last = 0;
    uint64_t relinks = 0;
  };
  std::optional<KnownEnd> knownEnd_;  // the chain noted by Extended
};

}  // namespace dos
