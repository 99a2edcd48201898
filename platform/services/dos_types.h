#pragma once

// The values that the DOS services, the drive interface and every drive kind share: attribute
// bits, access and seek modes, free space, name filters, the sector-call forms, the version
// and the date.

#include <cstdint>
#include <functional>

namespace dos {

// Attribute bits of a directory entry.
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolume = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

/// Decides from its 8.3 name alone whether a search wants an entry.
using NameFilter = std::function<bool(const char* name)>;

/// What a search needs of each entry besides its name and whether it is a directory; a drive
/// may leave the rest unread (a size or stamp of 0, attribute bits left at their defaults).
enum EntryField : uint8_t {
  kFieldSize = 0x01,
  kFieldStamp = 0x02,          // date and time of the last write
  kFieldReadOnly = 0x04,       // the R bit
  kFieldHiddenSystem = 0x08,   // the H and S bits
  kFieldArchive = 0x10,        // the A bit
  kFieldOfDirectories = 0x20,  // the other bits asked of directories too, not of files alone
  kEveryField = 0x3F,
};

enum class Access { kRead = 0, kWrite = 1, kReadWrite = 2 };
enum class SeekOrigin { kStart = 0, kCurrent = 1, kEnd = 2 };

struct DiskSpace {
  uint32_t sectorsPerCluster = 0;  // 0xFFFF for an invalid drive
  uint64_t freeClusters = 0;
  uint32_t bytesPerSector = 0;
  uint64_t totalClusters = 0;
};

enum class DiskForm { kSmall, kLarge };  // the old call (16-bit sector numbers) and the packet form

struct DosVersion {
  int major = 5;
  int minor = 0;
};

struct SystemDate {
  int year = 0;  // e.g. 1993
  int month = 0;
  int day = 0;
};

}  // namespace dos
