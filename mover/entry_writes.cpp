#include "mover/entry_writes.h"

#include <ctime>

#include "platform/services/dos.h"
#include "platform/services/dos_time.h"

namespace {

/// Marks the entry at byte `offset` of the directory sector `buffer` deleted.
void MarkDeletedAt(uint8_t* buffer, uint32_t offset) {
  dos::FatEntry entry = dos::EntryAt(buffer, offset);
  entry.markDeleted();
  dos::StoreEntryAt(buffer, offset, entry);
}

/// Marks the long-name slots of `entry` that lie in `sector` deleted in `buffer`.
void MarkSlotsIn(const EntryLocation& entry, uint32_t sector, uint8_t* buffer) {
  for (const dos::EntrySlot& slot : entry.longNameSlots)
    if (slot.sector == sector) MarkDeletedAt(buffer, slot.offset);
}

/// Marks the long-name slots of `entry` outside its own sector deleted; 0, or -1 when a
/// sector could not be read or written. Done before the entry's own sector is written, so
/// that an interruption leaves no slot without its entry.
[[nodiscard]] int MarkSlotsElsewhere(const VolumeState& volume, const EntryLocation& entry) {
  uint8_t sector[kMaxSectorBytes];
  uint32_t done = entry.slot.sector;
  for (const dos::EntrySlot& slot : entry.longNameSlots) {
    uint32_t number = slot.sector;
    if (number == entry.slot.sector || number == done) continue;
    if (ReadSector(volume, number, sector) != 0) return -1;
    MarkSlotsIn(entry, number, sector);
    if (WriteSector(volume, number, sector) != 0) return -1;
    done = number;
  }
  return 0;
}

/// Deletes the long-name slots of `source` and writes its sector from the source-parent
/// buffer, where the caller has changed its entry; 0, or -1.
[[nodiscard]] int WriteWithoutLongName(VolumeState& volume, const EntryLocation& source) {
  uint8_t* buffer = volume.buffers.sourceParent;
  MarkSlotsIn(source, source.slot.sector, buffer);
  if (MarkSlotsElsewhere(volume, source) != 0) return -1;
  return WriteSector(volume, source.slot.sector, buffer);
}

}  // namespace

bool HasDotEntries(const VolumeState& volume, const uint8_t* sector, uint32_t ownCluster) {
  return dos::EntryAt(sector, 0).key() == dos::SpreadNameKey(".") &&
         EntryStartCluster(volume, sector, 0) == ownCluster &&
         dos::EntryAt(sector, kDotDotOffset).key() == dos::SpreadNameKey("..");
}

bool IsDirectoryStart(const VolumeState& volume, uint32_t cluster) {
  if (cluster == 0) return true;
  if (!volume.geometry.IsDataCluster(cluster)) return false;
  uint8_t sector[kMaxSectorBytes];
  return ReadFirstSector(volume, cluster, sector) == 0 && HasDotEntries(volume, sector, cluster);
}

int RenameEntry(VolumeState& volume, const EntryLocation& source, const dos::NameKey& key) {
  uint8_t* buffer = volume.buffers.sourceParent;
  dos::FatEntry entry = dos::EntryAt(buffer, source.slot.offset);
  entry.setKey(key);
  dos::StoreEntryAt(buffer, source.slot.offset, entry);
  // The old long name no longer belongs to the entry; left behind it would be an orphan.
  return WriteWithoutLongName(volume, source);
}

int WriteParentPointer(VolumeState& volume, uint32_t cluster, uint32_t parent) {
  SetEntryStartCluster(volume, volume.buffers.bootAndCluster, kDotDotOffset, parent);
  return WriteFirstSector(volume, cluster, volume.buffers.bootAndCluster);
}

int WriteNewEntry(VolumeState& volume, const EntryLocation& target, uint32_t cluster) {
  uint8_t* buffer = volume.buffers.destinationParent;
  dos::FatEntry entry = dos::EntryAt(buffer, target.slot.offset);
  entry.setStartCluster(cluster, volume.geometry.type);
  entry.setAttribute(dos::kAttrDirectory);
  uint16_t date = 0, time = 0;
  dos::DosStampFromTime(std::time(nullptr), date, time);
  entry.setStamp(date, time);
  dos::StoreEntryAt(buffer, target.slot.offset, entry);
  return WriteSector(volume, target.slot.sector, buffer);
}

int DeleteEntry(VolumeState& volume, const EntryLocation& source) {
  uint8_t* buffer = volume.buffers.sourceParent;
  MarkDeletedAt(buffer, source.slot.offset);
  return WriteWithoutLongName(volume, source);
}
