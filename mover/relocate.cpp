#include "mover/relocate.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "lib/path.h"
#include "lib/text.h"
#include "mover/mover_state.h"
#include "mover/recreate_tree.h"
#include "mover/volume.h"
#include "platform/fat/fat_entry.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "platform/services/dos_error.h"
#include "platform/services/fault_hook.h"
#include "platform/services/shown_text.h"

namespace {

constexpr uint8_t kDeletedMark = 0xE5;

/// The two full paths of one move and the drive they are on.
struct MovePaths {
  char source[kTextSize];
  char destination[kTextSize];
  int drive;
};

bool IsLargeDiskDos() {
  dos::DosVersion version = dos::GetDosVersion();
  return version.major > 3 || (version.major == 3 && version.minor >= 31);
}

/// True when the first sector of a directory opens with its "." and ".." entries.
bool HasDotEntries(const uint8_t* sector, uint32_t ownCluster, uint32_t parentCluster) {
  return std::memcmp(sector, ".          ", 11) == 0 &&
         EntryStartCluster(sector, 0) == ownCluster &&
         std::memcmp(sector + 32, "..         ", 11) == 0 &&
         EntryStartCluster(sector, 1) == parentCluster;
}

/// Writes the 8.3 name `name` into the name and extension fields of `entry`: the key under
/// which DOS made the placeholder of that name.
void WriteShortName(uint8_t* entry, const char* name) {
  dos::NameKey key;
  if (!dos::MakeNameKey(name, key)) key = dos::SpreadNameKey(name);
  std::memcpy(entry, key.data(), key.size());
}

/// Marks the long-name slots of `entry` that lie in `sector` deleted in `buffer`.
void MarkSlotsIn(const EntryLocation& entry, uint32_t sector, uint8_t* buffer) {
  for (int i = 0; i < entry.longNameSlotCount; ++i)
    if (entry.longNameSlots[i].sector == sector)
      buffer[entry.longNameSlots[i].index * 32] = kDeletedMark;
}

/// Marks the long-name slots of `entry` outside its own sector deleted; 0, or -1 when a
/// sector could not be read or written. Done before the entry's own sector is written, so
/// that an interruption leaves no slot without its entry.
int MarkSlotsElsewhere(const EntryLocation& entry, int drive) {
  uint8_t sector[kMaxSectorBytes];
  uint32_t done = entry.sector;
  for (int i = 0; i < entry.longNameSlotCount; ++i) {
    uint32_t number = entry.longNameSlots[i].sector;
    if (number == entry.sector || number == done) continue;
    if (ReadSectors(drive, 1, number, sector) != 0) return -1;
    MarkSlotsIn(entry, number, sector);
    if (WriteSectors(drive, 1, number, sector) != 0) return -1;
    done = number;
  }
  return 0;
}

/// Rewrites the source entry under the destination's name, in its own directory.
int RenameInPlace(const MovePaths& paths, const EntryLocation& source) {
  uint8_t* buffer = mover.volume.buffers.sourceParent;
  // Renamed while the placeholder is still there, the entry would share its name.
  if (dos::DeleteFile(paths.destination) != 0) {
    dos::ReportSystemError(paths.destination);
    return 4;
  }
  WriteShortName(buffer + source.index * 32, NamePart(paths.destination));
  // The old long name no longer belongs to the entry; left behind it would be an orphan.
  MarkSlotsIn(source, source.sector, buffer);
  if (MarkSlotsElsewhere(source, paths.drive) != 0 ||
      WriteSectors(paths.drive, 1, source.sector, buffer) != 0)
    AbortWithDiskWarning("Error renaming old directory\n");
  return 0;
}

/// Makes the placeholder the directory's entry, points ".." at the new parent and deletes
/// the old entry, in that order, then checks the result through DOS.
int MoveEntry(const MovePaths& paths, const EntryLocation& source, uint32_t sourceCluster,
              const EntryLocation& target) {
  SectorBuffers& buffers = mover.volume.buffers;
  SetEntryStartCluster(buffers.destinationParent, target.index, sourceCluster);
  buffers.destinationParent[target.index * 32 + 11] = dos::kAttrDirectory;
  if (WriteSectors(paths.drive, 1, target.sector, buffers.destinationParent) != 0) {
    // The program stops with the disk warning either way; the placeholder is only tidied.
    (void)dos::DeleteFile(paths.destination);
    AbortWithDiskWarning("Error writing New directory entry");
  }
  SetEntryStartCluster(buffers.bootAndCluster, 1, target.parentCluster);
  if (WriteClusterSectors(paths.drive, 1, sourceCluster, buffers.bootAndCluster) != 0)
    AbortWithDiskWarning("Error changing parent pointer");
  buffers.sourceParent[source.index * 32] = kDeletedMark;
  MarkSlotsIn(source, source.sector, buffers.sourceParent);
  if (MarkSlotsElsewhere(source, paths.drive) != 0 ||
      WriteSectors(paths.drive, 1, source.sector, buffers.sourceParent) != 0)
    AbortWithDiskWarning("Error deleting old directory\n");
  // A volume that cannot be read afresh fails the check as a wrong result does.
  bool reset = dos::DiskReset() == 0;
  dos::FindData found;
  // Tests make the check fail to see the program stop.
  if (reset && !dos::FaultDue("move-check") &&
      dos::FindFirst(paths.destination, dos::kAttrDirectory, found) == 0 &&
      (found.attribute & dos::kAttrDirectory))
    return 0;
  std::fputs("Disk error.  Reboot your PC!\n", stderr);
  dos::EndProgram(4);
}

/// Creates and closes the placeholder file at the destination; 0, or 4 after a message. Under
/// the source's own name it takes the source's long name: its slots are on the disk before the
/// placeholder becomes the directory's entry, and the entry keeps them.
int CreatePlaceholder(const char* source, const char* destination) {
  dos::Handle handle;
  if (dos::CreateNewFileNamed(destination, CarriedLongName(source, destination), 0, handle) != 0) {
    std::fputs("Can't create new directory ", stderr);
    dos::ReportSystemError(dos::ShownText(destination).c_str());
    return 4;
  }
  if (dos::CloseFile(handle) != 0) {
    std::fputs("Error closing New directory\n", stderr);
    // The failure is reported; a placeholder that cannot go either is left for the user.
    (void)dos::DeleteFile(destination);
    return 4;
  }
  return 0;
}

/// Moves the directory by editing its entries on the disk.
int RelocateEntries(const MovePaths& paths) {
  SectorBuffers& buffers = mover.volume.buffers;
  if (WalkPath(paths.source, 0, buffers.sourceParent) != 0) {
    std::fprintf(stderr, "Can't find %s\n", dos::ShownText(paths.source).c_str());
    return 4;
  }
  EntryLocation source = mover.volume.location;
  uint32_t sourceCluster = EntryStartCluster(buffers.sourceParent, source.index);
  if (ReadClusterSectors(paths.drive, 1, sourceCluster, buffers.bootAndCluster) != 0) {
    dos::ReportSystemError("Read error");
    return 4;
  }
  if (!HasDotEntries(buffers.bootAndCluster, sourceCluster, source.parentCluster)) {
    std::fputs("Cannot move directory: Disk has unknown format\n", stderr);
    return 4;
  }
  if (CreatePlaceholder(paths.source, paths.destination) != 0) return 4;
  // Making the placeholder may have grown the destination's directory through the FAT.
  ForgetFatCache();
  int found = WalkPath(paths.destination, sourceCluster, buffers.destinationParent);
  if (found != 0) {
    std::fputs(found < 0 ? "Error finding New directory\n"
                         : "Directory cannot be moved to its own descendant\n",
               stderr);
    // The refusal is reported; a placeholder that cannot go either is left for the user.
    (void)dos::DeleteFile(paths.destination);
    return 4;
  }
  EntryLocation target = mover.volume.location;
  if (target.parentCluster == source.parentCluster) return RenameInPlace(paths, source);
  return MoveEntry(paths, source, sourceCluster, target);
}

/// The same-parent rename on a network-shell drive; -2 when it does not apply.
int RenameOnNetWare(const MovePaths& paths) {
  const char* sourceName = NamePart(paths.source);
  const char* destinationName = NamePart(paths.destination);
  size_t prefix = sourceName - paths.source;
  if (static_cast<size_t>(destinationName - paths.destination) != prefix) return -2;
  if (!IsNetWareDrive(paths.drive) || std::strncmp(paths.source, paths.destination, prefix) != 0)
    return -2;
  // The new name is given with the parent's path: a bare name would be taken relative to the
  // current directory and could move the directory there.
  if (dos::RenameFile(paths.source, paths.destination) == 0) return 0;
  std::fputs("Error renaming ", stderr);
  dos::ReportSystemError(dos::ShownText(paths.source).c_str());
  return -1;
}

}  // namespace

int RelocateDirectory(const char* source, const char* destination) {
  MovePaths paths;
  FullPath(source, paths.source);
  if (paths.source[1] != ':') {
    std::fputs("Source drive must be a single letter\n", stderr);
    return 4;
  }
  paths.drive = UpperChar(paths.source[0]) - 'A';
  FullPath(destination, paths.destination);
  if (paths.destination[1] != ':' || UpperChar(paths.destination[0]) != paths.drive + 'A') {
    std::fputs("New directory must be on same drive as original.\n", stderr);
    return 4;
  }
  if (dos::RenameFile(paths.source, paths.destination) == 0) return 0;
  if (int renamed = RenameOnNetWare(paths); renamed != -2) return renamed;
  // The sector reads that follow write out what the drive buffers themselves, and fail on
  // their own where the disk does.
  (void)dos::DiskReset();
  mover.volume.largeDisk = IsLargeDiskDos();
  // DOS may have changed the FAT since the last move.
  ForgetFatCache();
  if (IsRemoteDrive(paths.drive) || LoadVolumeGeometry(paths.drive) != 0) {
    std::string from = paths.source;
    std::string to = paths.destination;
    return RecreateTree(from, to);
  }
  return RelocateEntries(paths);
}

bool IsRemoteDrive(int drive) {
  dos::DosVersion version = dos::GetDosVersion();
  if (version.major < 3 || (version.major == 3 && version.minor < 10)) return false;
  bool remote = false;
  return dos::IsRemote(drive + 1, remote) == 0 && remote;
}

bool IsNetWareDrive(int drive) {
  NetWareMemo& memo = mover.netware;
  if (memo.drive != drive) {
    memo.drive = drive;
    memo.answer = dos::NetworkShellPresent() && dos::NetworkShellDrive(drive + 1);
  }
  return memo.answer;
}

void AbortWithDiskWarning(const char* message) {
  dos::ReportSystemError(message);
  std::fputs("\aWarning: Your disk may be corrupted !\n", stderr);
  dos::EndProgram(4);
}
