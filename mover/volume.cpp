#include "mover/volume.h"

#include <cstring>
#include <functional>
#include <string>
#include <unordered_set>

#include "lib/text.h"
#include "mover/mover_state.h"
#include "platform/fat/fat_entry.h"
#include "platform/fat/fat_geometry.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "platform/services/dos_error.h"

namespace {

constexpr uint8_t kLongNameAttribute = 0x0F;
constexpr uint8_t kDeletedMark = 0xE5;
constexpr uint8_t kLastLongNameSlot = 0x40;

VolumeGeometry& Geometry() {
  return mover.volume.geometry;
}

uint16_t Word(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t DoubleWord(const uint8_t* bytes) {
  return Word(bytes) | static_cast<uint32_t>(Word(bytes + 2)) << 16;
}

dos::DiskForm Form() {
  return mover.volume.largeDisk ? dos::DiskForm::kLarge : dos::DiskForm::kSmall;
}

[[noreturn]] void FailRead(const char* message) {
  dos::ReportSystemError(message, dos::DosError());
  dos::EndProgram(4);
}

/// Reads the FAT sector `index` (relative to the FAT that is read) into the cache.
void LoadFatSector(uint32_t index) {
  if (index == mover.volume.fatCacheIndex) return;
  if (ReadSectors(Geometry().drive, 1, Geometry().firstFatSector + index, mover.volume.buffers.fat))
    FailRead("Error reading FAT");
  mover.volume.fatCacheIndex = index;
}

/// The 11-byte key of the component at `component` (up to `\` or the end).
dos::NameKey BuildKey(const char* component) {
  return dos::SpreadNameKey(std::string_view(component, std::strcspn(component, "\\")));
}

uint8_t ShortNameChecksum(const uint8_t* entry) {
  dos::NameKey key;
  std::memcpy(key.data(), entry, key.size());
  return dos::LongNameChecksum(key);
}

/// The run of long-name slots met since the last short entry, in disk order.
struct LongNameRun {
  int count = 0;
  SlotPosition slots[kMaxLongNameSlots];
  uint8_t expectedOrdinal = 0;  // the ordinal the next slot must carry
  uint8_t checksum = 0;
};

void TrackLongNameSlot(LongNameRun& run, const uint8_t* entry, uint32_t sector, uint16_t index) {
  uint8_t ordinal = entry[0] & 0x3F;
  if (entry[0] & kLastLongNameSlot) {
    run = LongNameRun{};
    if (ordinal == 0 || ordinal > kMaxLongNameSlots) return;
    run.checksum = entry[13];
  } else if (run.count == 0 || run.count == kMaxLongNameSlots || ordinal == 0 ||
             ordinal != run.expectedOrdinal || entry[13] != run.checksum) {
    // A run that is already whole (or as long as any long name) takes no further slot.
    run.count = 0;
    return;
  }
  run.slots[run.count++] = {sector, index};
  run.expectedOrdinal = static_cast<uint8_t>(ordinal - 1);
}

/// Records the slots of `run` as the long name of the short entry `entry`, when they are its.
void ClaimLongName(const LongNameRun& run, const uint8_t* entry) {
  EntryLocation& location = mover.volume.location;
  location.longNameSlotCount = 0;
  if (run.count == 0 || run.expectedOrdinal != 0 || run.checksum != ShortNameChecksum(entry))
    return;
  location.longNameSlotCount = run.count;
  std::memcpy(location.longNameSlots, run.slots, sizeof run.slots);
}

void NotFound() {
  std::fputs("Entry not found in Parent\n", stderr);
}

}  // namespace

int ReadSectors(int drive, uint16_t count, uint32_t firstSector, uint8_t* buffer) {
  return dos::AbsoluteDiskRead(drive, firstSector, count, buffer, Form()) == 0 ? 0 : -1;
}

int WriteSectors(int drive, uint16_t count, uint32_t firstSector, const uint8_t* buffer) {
  return dos::AbsoluteDiskWrite(drive, firstSector, count, buffer, Form()) == 0 ? 0 : -1;
}

uint32_t ClusterFirstSector(uint32_t cluster) {
  if (cluster == 0 && Geometry().type != dos::FatType::kFat32) return Geometry().rootDirFirstSector;
  if (cluster == 0) cluster = Geometry().rootCluster;
  return Geometry().firstDataSector +
         static_cast<uint32_t>(cluster - 2) * Geometry().sectorsPerCluster;
}

int ReadClusterSectors(int drive, uint16_t count, uint32_t cluster, uint8_t* buffer) {
  return ReadSectors(drive, count, ClusterFirstSector(cluster), buffer);
}

int WriteClusterSectors(int drive, uint16_t count, uint32_t cluster, const uint8_t* buffer) {
  return WriteSectors(drive, count, ClusterFirstSector(cluster), buffer);
}

int LoadVolumeGeometry(int drive) {
  VolumeGeometry& geometry = Geometry();
  if (geometry.clusterCount != 0) return 0;
  uint8_t* boot = mover.volume.buffers.bootAndCluster;
  // The sector size is not known yet: sector 0 goes into room for the largest sector a BPB
  // can state, so that a sector bigger than the buffers is refused, not read into them.
  uint8_t probe[0x10000];
  if (ReadSectors(drive, 1, 0, probe) != 0) return -1;
  dos::FatGeometry parsed;
  if (!dos::ParseBootSector(probe, sizeof probe, parsed).empty()) return -1;
  if (parsed.bytesPerSector > kMaxSectorBytes) return -1;
  std::memcpy(boot, probe, parsed.bytesPerSector);
  VolumeGeometry loaded;
  loaded.drive = static_cast<uint16_t>(drive);
  loaded.bytesPerSector = static_cast<uint16_t>(parsed.bytesPerSector);
  loaded.sectorsPerCluster = static_cast<uint16_t>(parsed.sectorsPerCluster);
  // The FAT that is read: the first, or on FAT32 without mirroring the active one.
  loaded.firstFatSector = parsed.reservedSectors + parsed.activeFat * parsed.sectorsPerFat;
  loaded.rootDirFirstSector = parsed.rootDirFirstSector;
  loaded.rootEntryCount = static_cast<uint16_t>(parsed.rootEntryCount);
  loaded.rootDirSectors = parsed.rootDirSectors;
  loaded.firstDataSector = parsed.firstDataSector;
  loaded.clusterCount = parsed.clusterCount;
  loaded.type = parsed.type;
  switch (parsed.type) {
    case dos::FatType::kFat12:
    case dos::FatType::kFat16:
      break;
    case dos::FatType::kFat32:
      // Exact on FAT32 too: its root is a chain of its own, yet ".." of a directory in the
      // root holds 0 as on FAT16, and start clusters keep their high word at offset 20.
      loaded.rootCluster = parsed.rootCluster;
      break;
  }
  geometry = loaded;
  return 0;
}

void ForgetFatCache() {
  mover.volume.fatCacheIndex = 0xFFFFFFFF;
}

uint32_t NextCluster(uint32_t cluster) {
  const VolumeGeometry& geometry = Geometry();
  dos::FatType type = geometry.type;
  uint64_t offset = dos::FatEntryOffset(type, cluster);
  // A 12-bit entry may begin in the last byte of a sector and end in the next one.
  uint8_t bytes[4] = {};
  for (size_t i = 0; i < dos::FatEntrySpan(type); ++i) {
    LoadFatSector(static_cast<uint32_t>((offset + i) / geometry.bytesPerSector));
    bytes[i] = mover.volume.buffers.fat[(offset + i) % geometry.bytesPerSector];
  }
  uint32_t value = dos::DecodeFatEntry(type, cluster, bytes);
  return dos::IsEndOfChain(type, value) ? kEndOfChain : value;
}

namespace {

/// Reads the directory at `dirCluster` (0 = root) sector by sector into `buffer` until
/// `matches` takes an entry: 0 with its place (and long name) in the location, or -1 at the
/// directory's end.
int ScanDirectory(uint32_t dirCluster, uint8_t* buffer,
                  const std::function<bool(const uint8_t*)>& matches) {
  const VolumeGeometry& geometry = Geometry();
  // FAT12 and FAT16 keep the root in sectors of its own; FAT32's is a chain like any other.
  bool fixedRoot = dirCluster == 0 && geometry.type != dos::FatType::kFat32;
  uint32_t sectorsPerStep = fixedRoot ? geometry.rootDirSectors : geometry.sectorsPerCluster;
  uint16_t entriesPerSector = geometry.bytesPerSector / 32;
  LongNameRun run;
  uint32_t cluster = dirCluster == 0 ? geometry.rootCluster : dirCluster;
  // A cluster met a second time means the chain loops: the search ends there, after no more
  // reads than the directory really has (a FAT32 volume may have 268 million clusters).
  std::unordered_set<uint32_t> visited;
  while (visited.insert(cluster).second) {
    uint32_t first = ClusterFirstSector(cluster);
    for (uint32_t s = 0; s < sectorsPerStep; ++s) {
      if (ReadSectors(geometry.drive, 1, first + s, buffer) != 0)
        FailRead("Error reading Parent directory");
      for (uint16_t i = 0; i < entriesPerSector; ++i) {
        const uint8_t* entry = buffer + i * 32;
        if (matches(entry)) {
          mover.volume.location.sector = first + s;
          mover.volume.location.index = i;
          ClaimLongName(run, entry);
          return 0;
        }
        if (entry[0] == 0x00) return -1;
        if (entry[0] != kDeletedMark && (entry[11] & 0x3F) == kLongNameAttribute)
          TrackLongNameSlot(run, entry, first + s, i);
        else
          run.count = 0;
      }
    }
    if (fixedRoot) break;
    cluster = NextCluster(cluster);
    if (cluster < 2 || cluster >= kEndOfChain) break;
  }
  return -1;
}

}  // namespace

int FindDirEntry(const char* component, uint32_t dirCluster, uint8_t* buffer) {
  dos::NameKey key = BuildKey(component);
  int found = ScanDirectory(dirCluster, buffer, [&](const uint8_t* entry) {
    return std::memcmp(entry, key.data(), key.size()) == 0 && DoubleWord(entry + 28) == 0;
  });
  if (found != 0) NotFound();
  return found;
}

int FindDirectoryEntry(uint32_t cluster, uint32_t dirCluster, uint8_t* buffer) {
  mover.volume.location.parentCluster = dirCluster;
  return ScanDirectory(dirCluster, buffer, [&](const uint8_t* entry) {
    return entry[0] != 0x00 && entry[0] != kDeletedMark && entry[0] != '.' &&
           (entry[11] & 0x3F) != kLongNameAttribute && (entry[11] & 0x18) == 0x10 &&
           EntryStartCluster(entry, 0) == cluster;
  });
}

std::string DirectoryPath(uint32_t cluster) {
  const VolumeGeometry& geometry = Geometry();
  uint8_t sector[kMaxSectorBytes];
  std::string below;  // "\A\B" under the root
  // Each step goes one directory up by its "..", no further than a path can reach.
  while (cluster != 0) {
    if (below.size() >= kTextSize || ReadClusterSectors(geometry.drive, 1, cluster, sector) != 0 ||
        std::memcmp(sector + 32, "..         ", 11) != 0)
      return "";
    uint32_t parent = EntryStartCluster(sector, 1);
    if (FindDirectoryEntry(cluster, parent, sector) != 0) return "";
    dos::FatEntry entry;
    std::memcpy(entry.bytes, sector + mover.volume.location.index * 32, 32);
    below.insert(0, "\\" + entry.Name());
    cluster = parent;
  }
  return std::string(1, static_cast<char>('A' + geometry.drive)) + ":" + below + "\\";
}

int WalkPath(const char* fullPath, uint32_t guardCluster, uint8_t* buffer) {
  const char* colon = std::strchr(fullPath, ':');
  const char* component = colon ? colon + 1 : fullPath;
  if (*component == '\\') ++component;
  uint32_t current = 0;
  for (;;) {
    mover.volume.location.parentCluster = current;
    if (FindDirEntry(component, current, buffer) != 0) return -1;
    current = EntryStartCluster(buffer, mover.volume.location.index);
    const char* separator = std::strchr(component, '\\');
    if (!separator || separator[1] == '\0') return 0;
    if (current == guardCluster) return 1;
    component = separator + 1;
  }
}

uint32_t EntryStartCluster(const uint8_t* sector, uint16_t index) {
  const uint8_t* entry = sector + index * 32;
  uint32_t low = Word(entry + 26);
  return Geometry().type == dos::FatType::kFat32 ? low | uint32_t{Word(entry + 20)} << 16 : low;
}

void SetEntryStartCluster(uint8_t* sector, uint16_t index, uint32_t cluster) {
  uint8_t* entry = sector + index * 32;
  entry[26] = static_cast<uint8_t>(cluster);
  entry[27] = static_cast<uint8_t>(cluster >> 8);
  if (Geometry().type != dos::FatType::kFat32) return;
  entry[20] = static_cast<uint8_t>(cluster >> 16);
  entry[21] = static_cast<uint8_t>(cluster >> 24);
}
