#pragma once

// One FAT volume on a byte store (an image file): its sectors (directory sectors cached),
// its FAT (held in memory, written to every copy when committed, or to the active one alone
// when mirroring is off), and its directories as sequences of 32-byte slots.
//
// Write order: a chain is committed to the FAT before a directory entry names it, and an entry
// is changed before the clusters it gave up are freed, so that an interruption leaves at worst
// lost clusters. File data goes to the store at once (small pieces that follow one another
// gathered into larger writes, ahead of any other kind); the changed FAT and directory sectors
// are kept in memory and written back in batches, each batch's FAT copies before its directory
// sectors, so a batch keeps that order and an interruption loses at most the files of the batch
// in progress. Within a batch's FAT, new end marks and links among new clusters go before the
// links that attach them to chains already on the medium, so no chain on the medium ever runs
// into a free cluster. A new directory's "." and ".." go out with its zeroed cluster, as data.
// Freeing clusters first writes the batch back. Where the store must survive power loss (a
// device, an image with `sync`), each kind of write reaches the medium before a write of another
// kind begins. On FAT32 the FSInfo counts are marked unknown before FAT sectors are written and
// made true again after them, and a volume found clean is marked in use (FAT entry 1's
// clean-shutdown bit cleared) before the first write and clean again once everything is
// written back and durable: an interruption leaves it marked, so other systems check it.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/fat/byte_store.h"
#include "platform/fat/directory_index.h"
#include "platform/fat/fat_entry.h"
#include "platform/fat/fat_geometry.h"
#include "platform/fat/fat_long_name.h"
#include "platform/fat/fat_table.h"
#include "platform/fat/partition_table.h"
#include "platform/fat/sector_cache.h"

namespace dos {

/// The shared state of a file that is open through one or more handles.
struct FileNode {
  EntrySlot slot;
  uint32_t startCluster = 0;
  uint32_t size = 0;
  uint16_t date = 0;
  uint16_t time = 0;
  bool changed = false;           // size or chain changed: the entry is rewritten at close
  bool written = false;           // data written: the archive bit, and the close time unless set
  bool stampSet = false;          // the date and time were set through a handle
  bool damaged = false;           // the chain cannot hold the size: no writes
  uint32_t lastCluster = 0;       // the chain's last cluster, 0 when it has no end mark or is empty
  uint32_t chainLength = 0;       // the clusters that hold the file's data, each once
  std::vector<std::string> path;  // the components from the root that it was opened by
};

/// The image's volume; shared by every drive letter and open file that uses it.
class FatVolume {
 public:
  /// The most file data gathered into one write.
  static constexpr size_t kGatherBytes = 64 * 1024;

  /// Finds the volume on `store` (whole, or in an MBR partition), reads its boot sector and
  /// its FAT, which keeps at most `fatCacheBytes` of clean FAT sectors in memory; nullptr with a
  /// reason in `problem`.
  static std::shared_ptr<FatVolume> Mount(std::unique_ptr<ByteStore> store,
                                          const VolumeChoice& choice, std::string& problem,
                                          size_t fatCacheBytes = kFatCacheBytes);
  ~FatVolume();

  const FatGeometry& geometry() const { return geometry_; }
  /// Where the volume lies on its store: its first byte and how many bytes it spans there.
  uint64_t start() const { return offset_; }
  uint64_t length() const { return length_; }
  FatTable& fat() { return *fat_; }
  bool readOnly() const { return store_->readOnly(); }

  /// Writes the batch back: the changed FAT sectors to every FAT copy, then the changed
  /// directory sectors. After a failed write-back every later one fails the same way.
  [[nodiscard]] int WriteBack();
  /// Records that the entry of the file or directory at `path` (components from the root), in
  /// the directory sector `sector`, is written in the batch: a failed write-back that does not
  /// bring that sector to the medium names it among the files it lost.
  void NoteFileWrite(const std::vector<std::string>& path, uint32_t sector);
  /// Writes the batch back as WriteBack does, but leaves a failure to be told (by the next
  /// operation, or when the program ends); hands over the files that failed write-backs lost
  /// since the last call, each once, in the order they were written.
  [[nodiscard]] int WriteBackLost(std::vector<std::vector<std::string>>& lost);
  /// Writes back, and waits until every write is on the medium (where the store must survive
  /// power loss).
  [[nodiscard]] int Flush();
  /// Frees the chain that starts at `first`, after the entry changes that gave it up are on the
  /// medium.
  [[nodiscard]] int FreeChain(uint32_t first);
  /// Flushes, then forgets every cached sector (the FAT, which the flush made the medium's, is
  /// kept; it is read again only after a failed write). Fails only with a write-back failure
  /// that no operation has returned yet.
  [[nodiscard]] int Reset();

  /// Commits and lets other processes open the image (a program this one waits for).
  [[nodiscard]] int Suspend();
  /// Locks the image again and reads it afresh, its FAT included.
  [[nodiscard]] int Resume();

  /// Whole logical sectors of the volume, coherent with the cached ones.
  [[nodiscard]] int ReadSectors(uint32_t first, uint32_t count, void* buffer);
  [[nodiscard]] int WriteSectors(uint32_t first, uint32_t count, const void* buffer);

  /// File data: `count` bytes at byte `offset` of the volume.
  [[nodiscard]] int ReadData(uint64_t offset, void* buffer, size_t count);
  /// `slack`: the bytes after the data that hold nothing (the rest of a file's last cluster
  /// past its end), which a gathered write may fill with zeros. Small pieces written one after
  /// the other go to the store in gathered writes of about kGatherBytes, ahead of any other
  /// kind of write.
  [[nodiscard]] int WriteData(uint64_t offset, const void* buffer, size_t count, size_t slack = 0);
  /// Writes zeros over every sector of `cluster`, with `entries` in its first slots (a new
  /// directory's "." and ".."), as file data: on the medium before anything names it.
  [[nodiscard]] int ZeroCluster(uint32_t cluster, const std::vector<FatEntry>& entries = {});

  /// Calls `visit` for every slot of the directory at `cluster` (0 = root) in order, until it
  /// returns true. Fails with "General failure" for a directory chain that is broken, loops or
  /// starts at a cluster that is free or outside the volume, after visiting what it holds.
  [[nodiscard]] int VisitDirectory(
      uint32_t cluster, const std::function<bool(const EntrySlot&, const FatEntry&)>& visit);
  /// Finds the entry with `key` (no long-name slot or deleted entry). 0, kErrorFileNotFound
  /// or the error of a damaged directory.
  [[nodiscard]] int FindEntry(uint32_t dirCluster, const NameKey& key, FoundSlot& found);
  /// The name `seen` of the entry whose long name (or, without one, its 8.3 name) is `wanted`
  /// as LongNameKey gives it: 0, kErrorFileNotFound, or "Not supported" where the directory is
  /// not indexed (the caller then reads it whole).
  [[nodiscard]] int FindLongName(uint32_t dirCluster, const std::string& wanted, NameKey& seen);
  /// The lowest tail number N for which FormAlias(parts, N) names no entry of the directory;
  /// "Not supported" where the directory is not indexed.
  [[nodiscard]] int FreeAliasNumber(uint32_t dirCluster, const AliasParts& parts, unsigned& number);
  /// A free slot in the directory, growing a subdirectory by a zeroed cluster when it has
  /// none; "Permission denied" for a full root or a full disk.
  [[nodiscard]] int ReserveSlot(uint32_t dirCluster, EntrySlot& slot);
  /// Room for a new entry with a long name of `slotCount` slots: `run` gets slotCount + 1
  /// consecutive free slots (the entry's the last), the directory growing by zeroed clusters
  /// where it has none; "Permission denied" where the root or the disk has no room. Sets
  /// `taken`, and seeks no room, where an entry of the directory has `longName` as its long or
  /// short name (ignoring case).
  [[nodiscard]] int ReserveLongNameRun(uint32_t dirCluster, const std::string& longName,
                                       size_t slotCount, std::vector<EntrySlot>& run, bool& taken);
  /// Writes a new entry into the free slot `run.back()` of the directory at `dirCluster` and
  /// its long-name slots `slots` into the free slots before it: the entry's sector first, so
  /// that an interruption leaves at worst the entry without its long name. Long-name slots
  /// left in front of the run (DOS deletes only a short entry) are freed before, so that the
  /// new entry never adopts another file's long name.
  [[nodiscard]] int WriteNamedEntry(uint32_t dirCluster, const std::vector<EntrySlot>& run,
                                    const std::vector<FatEntry>& slots, const FatEntry& entry);
  [[nodiscard]] int ReadEntry(const EntrySlot& slot, FatEntry& entry);
  [[nodiscard]] int WriteEntry(const EntrySlot& slot, const FatEntry& entry);
  /// Writes several entries, each sector once, in the order of the sectors' first entries, as
  /// changes of `kind` (sector_cache.h).
  [[nodiscard]] int WriteEntries(const std::vector<std::pair<EntrySlot, FatEntry>>& entries,
                                 SectorChange kind = SectorChange::kOrdered);
  /// Writes `entry` in place of `found` and marks the long-name slots of the old name deleted:
  /// the slots' other sectors first, on the medium before the entry's sector (with the slots it
  /// holds) changes.
  [[nodiscard]] int ReplaceEntry(const FoundSlot& found, const FatEntry& entry);
  /// Marks an entry and its long-name slots deleted.
  [[nodiscard]] int MarkDeleted(const FoundSlot& found);

  /// The names the named entries `entries` (each slot with its stored key, in directory order)
  /// of the directory at `dirCluster` are seen under (seen_names.h); an alias once shown stays
  /// with its entry for the life of the volume while the entry keeps its place and key.
  std::vector<std::string> SeenNamesOf(uint32_t dirCluster,
                                       const std::vector<std::pair<EntrySlot, NameKey>>& entries);

  /// The node of the file at `slot`, shared with every other open handle of it.
  std::shared_ptr<FileNode> OpenNode(const EntrySlot& slot, const FatEntry& entry);
  /// True while some handle has the file at `slot` open.
  bool IsOpen(const EntrySlot& slot) const;

  /// Changes whenever a directory may have gone or moved (its entry deleted or changed, a
  /// sector written directly, the volume read afresh): paths found before may lead elsewhere.
  uint64_t directoryGeneration() const { return directoryGeneration_; }

 private:
  FatVolume(std::unique_ptr<ByteStore> store, uint64_t offset, const FatGeometry& geometry,
            size_t fatCacheBytes);
  /// The store's bytes at `offset` of the volume; small pieces of the data area (and of a
  /// fixed root directory) come from one read of up to kGatherBytes ahead, kept until the next
  /// write.
  [[nodiscard]] int ReadAhead(uint64_t offset, void* buffer, size_t count) const;
  /// How much ReadAhead reads at `offset` for a read of `count` bytes there.
  uint64_t AheadBytes(uint64_t offset, size_t count) const;
  /// The store's bytes at `offset` of the volume, which must lie inside it.
  [[nodiscard]] int Read(uint64_t offset, void* buffer, size_t count) const;
  /// The kinds of write whose order the crash rules fix: file data, the FAT copies (the links
  /// that attach new clusters to chains on the medium a kind of their own, after the rest),
  /// FAT32's FSInfo counts, directory entries (the long-name slots that lie before their
  /// entry's sector a kind of their own, after the rest), and the mover's absolute sectors.
  /// FAT32's in-use mark (kMark) goes before and after all of them.
  enum class WritePhase {
    kNone,
    kMark,
    kData,
    kFat,
    kFatLinks,
    kFsInfo,
    kDirectory,
    kTrailingSlots,
    kSectors
  };
  [[nodiscard]] int Write(uint64_t offset, const void* buffer, size_t count, WritePhase phase);
  /// WriteData, gathering the data only with `gather`.
  [[nodiscard]] int PutData(uint64_t offset, const void* buffer, size_t count, size_t slack,
                            bool gather);
  /// Writes the gathered data; a failure fails the batch and every later write.
  [[nodiscard]] int WritePendingData();
  /// Reads the FAT afresh; FSInfo's free count is taken where `trustFsInfoCount` and it is
  /// plausible.
  [[nodiscard]] int LoadFat(bool trustFsInfoCount = false);
  /// The write-back of WriteBack, without telling a failure.
  [[nodiscard]] int WriteBatch();
  /// Writes the directory `sectors` in their order as `phase`, as the first pass has them
  /// where `firstPass`, each run of consecutive sectors in one write; `done` is the number
  /// before the first sector that may not have reached the medium.
  [[nodiscard]] int WriteDirectorySectors(const std::vector<uint32_t>& sectors, bool firstPass,
                                          WritePhase phase, size_t& done);
  [[nodiscard]] int CommitFat();
  /// Writes `bytes` as the FAT sector `index` of every copy that is kept.
  [[nodiscard]] int WriteFatSector(uint32_t index, const uint8_t* bytes, WritePhase phase);
  /// The write-back failure, as an operation returns it.
  [[nodiscard]] int Failure();
  uint64_t FatCopyOffset(uint32_t copy) const;
  [[nodiscard]] int WriteFsInfo(uint32_t freeCount, uint32_t nextFree);
  /// Writes FAT entry 1 with its clean-shutdown bit `clean` to every copy, the rest of its
  /// sector as it is on the medium.
  [[nodiscard]] int WriteCleanBit(bool clean);
  /// Marks a FAT32 volume that was found clean in use, before its first write.
  [[nodiscard]] int MarkInUse();
  /// Marks the volume clean again where this program marked it in use, after a flush.
  [[nodiscard]] int MarkClean();
  /// Adds a zeroed cluster to the subdirectory at `dirCluster`; its first slot in `slot`.
  [[nodiscard]] int GrowDirectory(uint32_t dirCluster, EntrySlot& slot);
  /// The live long-name slots directly in front of `first` in the directory at `dirCluster`,
  /// with their bytes.
  [[nodiscard]] int SlotsLeftBefore(uint32_t dirCluster, const EntrySlot& first,
                                    std::vector<std::pair<EntrySlot, FatEntry>>& left);
  [[nodiscard]] int CachedSector(uint32_t sector, uint8_t*& data);
  /// Forgets the cached sectors in [first, first + count), writing the batch back first when it
  /// holds one of them.
  [[nodiscard]] int ForgetCached(uint32_t first, uint32_t count);
  void CheckNode(FileNode& node) const;
  // The index of the directory at `cluster`, read now where it is not kept; nullptr where the
  // directory cannot be indexed (it is then scanned).
  DirectoryIndex* IndexOf(uint32_t cluster);
  void DropIndex(uint32_t cluster);
  void DropIndexes();
  // Follows the directory at `dirCluster` growing by the zeroed `cluster`.
  void GrowIndex(uint32_t dirCluster, uint32_t cluster);
  // Caches the sectors of the directory cluster `cluster` just zeroed, as the medium has them.
  void KeepZeroed(uint32_t cluster);
  // Keeps the indexes in step with the entries at `slots`, written over `before`.
  void FollowWrites(const std::vector<std::pair<EntrySlot, FatEntry>>& before);
  // WriteNamedEntry's writes, each slot as it was before them added to `before` for the
  // indexes to follow.
  [[nodiscard]] int WriteNamedSlots(uint32_t dirCluster, const std::vector<EntrySlot>& run,
                                    const std::vector<FatEntry>& slots, const FatEntry& entry,
                                    std::vector<std::pair<EntrySlot, FatEntry>>& before);
  // Changes the cached sectors as WriteEntries does, adding to `before` what each slot held
  // before its first change, without following the writes.
  [[nodiscard]] int ChangeEntries(const std::vector<std::pair<EntrySlot, FatEntry>>& entries,
                                  SectorChange kind,
                                  std::vector<std::pair<EntrySlot, FatEntry>>& before);
  // ChangeEntries, then the batch written back when it is due.
  [[nodiscard]] int ChangeInBatch(const std::vector<std::pair<EntrySlot, FatEntry>>& entries,
                                  SectorChange kind,
                                  std::vector<std::pair<EntrySlot, FatEntry>>& before);
  // Reads the slot at a place of `index`'s directory.
  SlotReader SlotReaderOf(const DirectoryIndex& index);

  std::unique_ptr<ByteStore> store_;
  // File data written and not yet passed to the store: the bytes from pendingOffset_, and how
  // far past them the last write's slack reaches.
  uint64_t pendingOffset_ = 0;
  std::vector<uint8_t> pending_;
  uint64_t pendingSlackEnd_ = 0;
  // The bytes read ahead from aheadOffset_, as the store holds them.
  mutable uint64_t aheadOffset_ = 0;
  mutable std::vector<uint8_t> ahead_;
  uint64_t offset_;  // where the volume begins on the store
  uint64_t length_;  // the bytes of the volume that the store holds
  FatGeometry geometry_;
  size_t fatCacheBytes_;
  std::unique_ptr<FatTable> fat_;
  SectorCache cache_;         // directory sectors, as the file services see them
  int writeBackError_ = 0;    // the first failed write-back's error
  bool failureTold_ = false;  // some operation has returned it
  // Files whose entries the batch writes, with their entries' sectors.
  std::vector<std::pair<std::vector<std::string>, uint32_t>> batchFiles_;
  std::vector<std::vector<std::string>> lostFiles_;  // files lost with failed write-backs
  /// What the FSInfo sector on the image says: nothing of use (no such sector), the true
  /// counts, or unknown counts while the FAT changes.
  enum class FsInfoState { kNone, kTrue, kUnknown };
  FsInfoState fsInfo_ = FsInfoState::kNone;
  std::map<EntrySlot, std::weak_ptr<FileNode>> nodes_;
  WritePhase phase_ = WritePhase::kNone;         // the kind of the writes since the last flush
  bool markedInUse_ = false;                     // this program marked the volume in use
  std::map<uint32_t, DirectoryIndex> indexes_;   // by the directory's cluster (0 = root)
  std::map<uint32_t, uint32_t> indexedSectors_;  // each indexed sector's directory
  uint64_t directoryGeneration_ = 0;
  // The aliases shown, by directory and slot, with the stored key they were shown for.
  std::map<std::pair<uint32_t, EntrySlot>, std::pair<NameKey, std::string>> aliases_;
};

}  // namespace dos
