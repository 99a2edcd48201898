#pragma once

// The file allocation table of a volume, held in memory: its entries, allocation
// and freeing of clusters, and bounded chain walks. The sectors it changes are remembered so
// that the volume can write them to every FAT copy.

#include <cstdint>
#include <map>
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

/// The FAT of one volume (the first copy as read from the image).
class FatTable {
 public:
  /// Takes the bytes of the first FAT copy (sectorsPerFat whole sectors).
  FatTable(const FatGeometry& geometry, std::vector<uint8_t> bytes);

  /// The raw entry of `cluster` (0 .. clusterCount + 1).
  uint32_t Get(uint32_t cluster) const;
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

  /// Takes a free cluster, marks it as the end of a chain and links `previous` (when not 0)
  /// to it. Returns the cluster, or 0 when the volume is full.
  uint32_t Allocate(uint32_t previous);
  /// Frees the chain that starts at `first`, as far as it is intact and at most clusterCount
  /// clusters.
  void FreeChain(uint32_t first);

  uint32_t freeCount() const { return freeCount_; }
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
  void ClearChanged() { changed_.clear(), taken_.clear(), attached_.clear(); }
  /// The bytes of the FAT sector `index`.
  const uint8_t* SectorBytes(uint32_t index) const {
    return bytes_.data() + size_t{index} * geometry_.bytesPerSector;
  }

 private:
  size_t Offset(uint32_t cluster) const;
  uint32_t Follow(uint32_t cluster, ChainEnd& end) const;

  FatGeometry geometry_;
  std::vector<uint8_t> bytes_;
  std::set<uint32_t> changed_;
  std::set<uint32_t> taken_;  // clusters taken since the last write-back
  // Clusters of chains on the medium linked to a newly taken one, with their old values.
  std::map<uint32_t, uint32_t> attached_;
  uint32_t freeCount_ = 0;
  uint32_t hint_ = 2;  // where the search for a free cluster starts
};

}  // namespace dos
