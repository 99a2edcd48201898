#include "mover/volume.h"

#include <cstring>
#include <functional>
#include <string>
#include <unordered_set>

#include "lib/text.h"
#include "platform/fat/fat_long_name.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "platform/services/dos_error.h"

namespace {

dos::DiskForm Form(const VolumeState& volume) {
  return volume.largeDisk ? dos::DiskForm::kLarge : dos::DiskForm::kSmall;
}

/// Reads the logical sector `sector` of `drive` into `buffer`; 0, or -1 on failure.
int ReadFrom(const VolumeState& volume, int drive, uint32_t sector, uint8_t* buffer) {
  return dos::AbsoluteDiskRead(drive, sector, 1, buffer, Form(volume)) == 0 ? 0 : -1;
}

[[noreturn]] void FailRead(const char* message) {
  dos::ReportSystemError(message, dos::DosError());
  dos::EndProgram(4);
}

/// Reads the FAT sector `index` (relative to the FAT that is read) into the cache.
void LoadFatSector(VolumeState& volume, uint32_t index) {
  if (index == volume.fatCacheIndex) return;
  const dos::FatGeometry& geometry = volume.geometry;
  // The FAT that is read: the first, or on FAT32 without mirroring the active one.
  uint32_t first = geometry.FatCopySector(geometry.activeFat);
  if (ReadSector(volume, first + index, volume.buffers.fat) != 0) FailRead("Error reading FAT");
  volume.fatCacheIndex = index;
}

/// The 11-byte key of the component at `component` (up to `\` or the end).
dos::NameKey BuildKey(const char* component) {
  return dos::SpreadNameKey(std::string_view(component, std::strcspn(component, "\\")));
}

void NotFound() {
  std::fputs("Entry not found in Parent\n", stderr);
}

}  // namespace

int ReadSector(const VolumeState& volume, uint32_t sector, uint8_t* buffer) {
  return ReadFrom(volume, volume.drive, sector, buffer);
}

int WriteSector(const VolumeState& volume, uint32_t sector, const uint8_t* buffer) {
  return dos::AbsoluteDiskWrite(volume.drive, sector, 1, buffer, Form(volume)) == 0 ? 0 : -1;
}

int ReadFirstSector(const VolumeState& volume, uint32_t cluster, uint8_t* buffer) {
  return ReadSector(volume, volume.geometry.DirectorySector(cluster), buffer);
}

int WriteFirstSector(const VolumeState& volume, uint32_t cluster, const uint8_t* buffer) {
  return WriteSector(volume, volume.geometry.DirectorySector(cluster), buffer);
}

int LoadVolumeGeometry(VolumeState& volume, int drive) {
  if (volume.loaded && volume.drive == drive) return 0;
  // The sector size is not known yet: sector 0 goes into room for the largest sector a BPB
  // can state, so that a sector bigger than the buffers is refused, not read into them.
  uint8_t probe[0x10000];
  if (ReadFrom(volume, drive, 0, probe) != 0) return -1;
  dos::FatGeometry parsed;
  if (!dos::ParseBootSector(probe, sizeof probe, parsed).empty()) return -1;
  if (parsed.bytesPerSector > kMaxSectorBytes) return -1;
  std::memcpy(volume.buffers.bootAndCluster, probe, parsed.bytesPerSector);
  // Exact on FAT32 too: its root is a chain of its own, yet ".." of a directory in the root
  // holds 0 as on FAT16, and start clusters keep their high word.
  volume.drive = drive;
  volume.geometry = parsed;
  volume.loaded = true;
  ForgetFatCache(volume);
  return 0;
}

void ForgetFatCache(VolumeState& volume) {
  volume.fatCacheIndex = 0xFFFFFFFF;
}

uint32_t NextCluster(VolumeState& volume, uint32_t cluster) {
  const dos::FatGeometry& geometry = volume.geometry;
  dos::FatType type = geometry.type;
  uint64_t offset = dos::FatEntryOffset(type, cluster);
  // A 12-bit entry may begin in the last byte of a sector and end in the next one.
  uint8_t bytes[4] = {};
  for (size_t i = 0; i < dos::FatEntrySpan(type); ++i) {
    LoadFatSector(volume, static_cast<uint32_t>((offset + i) / geometry.bytesPerSector));
    bytes[i] = volume.buffers.fat[(offset + i) % geometry.bytesPerSector];
  }
  uint32_t value = dos::DecodeFatEntry(type, cluster, bytes);
  return dos::IsEndOfChain(type, value) ? kEndOfChain : value;
}

namespace {

/// Reads the directory at `dirCluster` (0 = root) sector by sector into `buffer` until
/// `matches` takes an entry: 0 with its place (and long name) in the location, or -1 at the
/// directory's end.
[[nodiscard]] int ScanDirectory(VolumeState& volume, uint32_t dirCluster, uint8_t* buffer,
                                const std::function<bool(const dos::FatEntry&)>& matches) {
  const dos::FatGeometry& geometry = volume.geometry;
  // FAT12 and FAT16 keep the root in sectors of its own; FAT32's is a chain like any other.
  bool fixedRoot = dirCluster == 0 && geometry.type != dos::FatType::kFat32;
  uint32_t sectorsPerStep = fixedRoot ? geometry.rootDirSectors : geometry.sectorsPerCluster;
  dos::LongNameRun run;
  uint32_t cluster = dirCluster == 0 ? geometry.rootCluster : dirCluster;
  // A cluster met a second time means the chain loops: the search ends there, after no more
  // reads than the directory really has (a FAT32 volume may have 268 million clusters).
  std::unordered_set<uint32_t> visited;
  while (visited.insert(cluster).second) {
    uint32_t first = geometry.DirectorySector(fixedRoot ? 0 : cluster);
    for (uint32_t s = 0; s < sectorsPerStep; ++s) {
      if (ReadSector(volume, first + s, buffer) != 0) FailRead("Error reading Parent directory");
      for (uint32_t offset = 0; offset < geometry.bytesPerSector; offset += dos::kEntryBytes) {
        dos::FatEntry entry = dos::EntryAt(buffer, offset);
        dos::EntrySlot at{first + s, offset};
        if (matches(entry)) {
          volume.location.slot = at;
          volume.location.longNameSlots.clear();
          if (run.Completes(entry.key())) volume.location.longNameSlots = run.places();
          return 0;
        }
        if (entry.IsEnd()) return -1;
        run.Add(entry, at);
      }
    }
    if (fixedRoot) break;
    cluster = NextCluster(volume, cluster);
    if (cluster < 2 || cluster >= kEndOfChain) break;
  }
  return -1;
}

}  // namespace

int FindDirEntry(VolumeState& volume, const char* component, uint32_t dirCluster, uint8_t* buffer) {
  dos::NameKey key = BuildKey(component);
  int found = ScanDirectory(volume, dirCluster, buffer, [&](const dos::FatEntry& entry) {
    return entry.key() == key && entry.size() == 0;
  });
  if (found != 0) NotFound();
  return found;
}

int FindDirectoryEntry(VolumeState& volume, uint32_t cluster, uint32_t dirCluster,
                       uint8_t* buffer) {
  volume.location.parentCluster = dirCluster;
  dos::FatType type = volume.geometry.type;
  return ScanDirectory(volume, dirCluster, buffer, [&](const dos::FatEntry& entry) {
    return !entry.IsFree() && !entry.IsDotEntry() && entry.IsDirectory() && !entry.IsLabel() &&
           entry.startCluster(type) == cluster;
  });
}

std::string DirectoryPath(VolumeState& volume, uint32_t cluster) {
  uint8_t sector[kMaxSectorBytes];
  const dos::NameKey dotDot = dos::SpreadNameKey("..");
  std::string below;  // "\A\B" under the root
  // Each step goes one directory up by its "..", no further than a path can reach.
  while (cluster != 0) {
    if (below.size() >= kTextSize || ReadFirstSector(volume, cluster, sector) != 0 ||
        dos::EntryAt(sector, dos::kEntryBytes).key() != dotDot)
      return "";
    uint32_t parent = EntryStartCluster(volume, sector, dos::kEntryBytes);
    if (FindDirectoryEntry(volume, cluster, parent, sector) != 0) return "";
    below.insert(0, "\\" + dos::EntryAt(sector, volume.location.slot.offset).Name());
    cluster = parent;
  }
  return std::string(1, static_cast<char>('A' + volume.drive)) + ":" + below + "\\";
}

int WalkPath(VolumeState& volume, const char* fullPath, uint32_t guardCluster, uint8_t* buffer) {
  const char* colon = std::strchr(fullPath, ':');
  const char* component = colon ? colon + 1 : fullPath;
  if (*component == '\\') ++component;
  uint32_t current = 0;
  for (;;) {
    volume.location.parentCluster = current;
    if (FindDirEntry(volume, component, current, buffer) != 0) return -1;
    current = EntryStartCluster(volume, buffer, volume.location.slot.offset);
    const char* separator = std::strchr(component, '\\');
    if (!separator || separator[1] == '\0') return 0;
    if (current == guardCluster) return 1;
    component = separator + 1;
  }
}

uint32_t EntryStartCluster(const VolumeState& volume, const uint8_t* sector, uint32_t offset) {
  return dos::EntryAt(sector, offset).startCluster(volume.geometry.type);
}

void SetEntryStartCluster(const VolumeState& volume, uint8_t* sector, uint32_t offset,
                          uint32_t cluster) {
  dos::FatEntry entry = dos::EntryAt(sector, offset);
  entry.setStartCluster(cluster, volume.geometry.type);
  dos::StoreEntryAt(sector, offset, entry);
}
