#include "mover/relocate.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "lib/path.h"
#include "lib/text.h"
#include "mover/entry_writes.h"
#include "mover/recreate_tree.h"
#include "mover/volume.h"
#include "platform/fat/fat_entry.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "platform/services/dos_error.h"
#include "platform/services/dos_time.h"
#include "platform/services/fault_hook.h"
#include "platform/services/shown_text.h"

namespace {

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

/// Where the move goes on after a step that settles what an interrupted move left.
constexpr int kGoOn = -2;

/// The stamp of a placeholder, 1 January 1980 at midnight: with its length (0) and attribute
/// (archive) it tells a placeholder that an interrupted move left from a file of the user's.
constexpr uint16_t kPlaceholderDate = dos::MakeDosDate(1980, 1, 1);
constexpr uint16_t kPlaceholderTime = 0;

/// The directory part of a full path, with its last backslash.
std::string DirectoryOf(const char* path) {
  return std::string(path, static_cast<size_t>(NamePart(path) - path));
}

/// Says that an interrupted move of `source` into `directory` was finished or undone.
void ReportSettled(const char* done, const char* source, const std::string& directory) {
  std::printf("%s an interrupted move of %s to %s\n", done, dos::ShownText(source).c_str(),
              dos::ShownText(directory).c_str());
}

/// True when the destination is the empty file that a move of the source makes there first:
/// no bytes, no attribute but archive, the placeholder's stamp, the long name the move gives it.
bool IsPlaceholder(const char* source, const char* destination) {
  dos::FindData found;
  return dos::FindFirst(destination, dos::kAttrHidden | dos::kAttrSystem | dos::kAttrDirectory,
                        found) == 0 &&
         (found.attribute & ~dos::kAttrArchive) == 0 && found.size == 0 &&
         found.date == kPlaceholderDate && found.time == kPlaceholderTime &&
         found.longName == CarriedLongName(source, destination);
}

/// The key under which DOS made the placeholder of the 8.3 name `name`.
dos::NameKey PlaceholderKey(const char* name) {
  dos::NameKey key;
  if (!dos::MakeNameKey(name, key)) key = dos::SpreadNameKey(name);
  return key;
}

/// Rewrites the source entry under the destination's name, in its own directory: one sector
/// write, and no new slot, so a full root takes it too. 0, or 4 after a message.
[[nodiscard]] int RenameInPlace(VolumeState& volume, const MovePaths& paths,
                                const EntryLocation& source) {
  std::string name = NamePart(paths.destination);
  if (!name.empty() && name.back() == '.') name.pop_back();
  dos::NameKey key;
  uint8_t taken = 0;
  int error = !dos::MakeNameKey(name, key)                        ? dos::kErrorPathNotFound
              : dos::GetAttributes(paths.destination, taken) == 0 ? dos::kErrorFileExists
                                                                  : dos::DosError();
  if (error != dos::kErrorFileNotFound) {
    std::fputs("Can't create new directory ", stderr);
    dos::ReportSystemError(dos::ShownText(paths.destination).c_str(), error);
    return 4;
  }
  if (RenameEntry(volume, source, PlaceholderKey(NamePart(paths.destination))) != 0)
    AbortWithDiskWarning("Error renaming old directory\n");
  return 0;
}

/// Deletes the old entry (its sector in the source-parent buffer) and its long-name slots; a
/// failure ends the program.
void DeleteOldEntry(VolumeState& volume, const EntryLocation& source) {
  if (DeleteEntry(volume, source) != 0) AbortWithDiskWarning("Error deleting old directory\n");
}

/// Checks through DOS that the destination is a directory now; 0, or the program ends.
[[nodiscard]] int CheckMoved(const MovePaths& paths) {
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

/// Points ".." at the new parent, makes the placeholder the directory's entry and deletes the
/// old entry, in that order, then checks the result through DOS. Until the new entry is
/// written the old one is the only one, and a ".." that names another parent is mended back
/// (by a later move, or by fsck.fat); from then on the two entries name one directory until
/// the old one goes, and a later move settles them by "..".
[[nodiscard]] int MoveEntry(VolumeState& volume, const MovePaths& paths,
                            const EntryLocation& source, uint32_t sourceCluster,
                            const EntryLocation& target) {
  if (WriteParentPointer(volume, sourceCluster, target.parentCluster) != 0) {
    // The program stops with the disk warning either way; the placeholder is only tidied.
    (void)dos::DeleteFile(paths.destination);
    AbortWithDiskWarning("Error changing parent pointer");
  }
  if (WriteNewEntry(volume, target, sourceCluster) != 0) {
    // Tidied as far as the disk lets: ".." back to the old parent, the placeholder gone.
    if (WriteParentPointer(volume, sourceCluster, source.parentCluster) == 0)
      (void)dos::DeleteFile(paths.destination);
    AbortWithDiskWarning("Error writing New directory entry");
  }
  DeleteOldEntry(volume, source);
  return CheckMoved(paths);
}

/// The source's ".." names `recorded`, not the directory its entry is in: a move of it was
/// interrupted. Where an entry in `recorded` names the directory too, the move was complete
/// but for the old entry, which goes now, and the move asked for goes on from there; where
/// only the placeholder of this move is there, the move is finished; otherwise ".." is pointed
/// back. 0 when the directory is where it was to go, 4 after a message, else kGoOn.
[[nodiscard]] int SettleParentPointer(DirectoryMover& mover, const MovePaths& paths,
                                      const EntryLocation& source, uint32_t cluster,
                                      uint32_t recorded) {
  VolumeState& volume = mover.volume;
  SectorBuffers& buffers = volume.buffers;
  if (!IsDirectoryStart(volume, recorded)) {
    std::fputs("Cannot move directory: Disk has unknown format\n", stderr);
    return 4;
  }
  if (FindDirectoryEntry(volume, cluster, recorded, buffers.destinationParent) == 0) {
    dos::FatEntry entry = dos::EntryAt(buffers.destinationParent, volume.location.slot.offset);
    std::string directory = DirectoryPath(volume, recorded);
    DeleteOldEntry(volume, source);
    ReportSettled("Completed", paths.source, directory);
    // A way up that breaks leaves the directory where it now is, unnamed.
    if (directory.empty()) return 4;
    std::string moved = directory + entry.Name();
    std::string wanted = paths.destination;
    if (!wanted.empty() && wanted.back() == '.') wanted.pop_back();
    if (moved == wanted) return 0;
    return RelocateDirectory(mover, moved.c_str(), paths.destination);
  }
  if (IsPlaceholder(paths.source, paths.destination) &&
      WalkPath(volume, paths.destination, cluster, buffers.destinationParent) == 0 &&
      volume.location.parentCluster == recorded) {
    EntryLocation target = volume.location;
    if (WriteNewEntry(volume, target, cluster) != 0)
      AbortWithDiskWarning("Error writing New directory entry");
    DeleteOldEntry(volume, source);
    ReportSettled("Completed", paths.source, DirectoryOf(paths.destination));
    return CheckMoved(paths);
  }
  if (WriteParentPointer(volume, cluster, source.parentCluster) != 0)
    AbortWithDiskWarning("Error changing parent pointer");
  ReportSettled("Undid", paths.source, DirectoryPath(volume, recorded));
  return kGoOn;
}

/// Meets what an interrupted run of this very move left at the destination: a second entry of
/// the directory (the move is finished: ".." to the new parent, the old entry deleted; 0), or
/// the placeholder (deleted, so that the move can make it anew; `placeholder` set). kGoOn for
/// the move to go on.
[[nodiscard]] int SettleDestination(VolumeState& volume, const MovePaths& paths,
                                    const EntryLocation& source, uint32_t cluster,
                                    bool& placeholder) {
  placeholder = false;
  bool same = false;
  if (dos::SameFile(paths.source, paths.destination, same) == 0 && same &&
      WalkPath(volume, paths.destination, cluster, volume.buffers.destinationParent) == 0) {
    EntryLocation target = volume.location;
    if (WriteParentPointer(volume, cluster, target.parentCluster) != 0)
      AbortWithDiskWarning("Error changing parent pointer");
    DeleteOldEntry(volume, source);
    ReportSettled("Completed", paths.source, DirectoryOf(paths.destination));
    return CheckMoved(paths);
  }
  placeholder =
      IsPlaceholder(paths.source, paths.destination) && dos::DeleteFile(paths.destination) == 0;
  return kGoOn;
}

/// Creates and closes the placeholder file at the destination; 0, or 4 after a message. Under
/// the source's own name it takes the source's long name: its slots are on the disk before the
/// placeholder becomes the directory's entry, and the entry keeps them.
[[nodiscard]] int CreatePlaceholder(const char* source, const char* destination) {
  dos::Handle handle;
  if (dos::CreateNewFileNamed(destination, CarriedLongName(source, destination), 0, handle) != 0) {
    std::fputs("Can't create new directory ", stderr);
    dos::ReportSystemError(dos::ShownText(destination).c_str(), dos::DosError());
    return 4;
  }
  if (dos::SetFileDateTime(handle, kPlaceholderDate, kPlaceholderTime) != 0) {
    std::fputs("Can't create new directory ", stderr);
    dos::ReportSystemError(dos::ShownText(destination).c_str(), dos::DosError());
    (void)dos::CloseFile(handle);
    (void)dos::DeleteFile(destination);
    return 4;
  }
  if (dos::CloseFile(handle) != 0) {
    std::fputs("Error closing New directory\n", stderr);
    // The failure is reported; a placeholder that cannot go either is left for the user.
    (void)dos::DeleteFile(destination);
    return 4;
  }
  // The placeholder's entry goes to the disk now, so that a failure to write it is told as
  // such and not as the failure of the lookup that follows.
  if (dos::DiskReset() != 0) {
    std::fputs("Can't create new directory ", stderr);
    dos::ReportSystemError(dos::ShownText(destination).c_str(), dos::DosError());
    return 4;
  }
  return 0;
}

/// True when the destination's directory is spelt as the source's: the move renames in place.
bool SameParent(const MovePaths& paths) {
  size_t prefix = static_cast<size_t>(NamePart(paths.source) - paths.source);
  return static_cast<size_t>(NamePart(paths.destination) - paths.destination) == prefix &&
         std::strncmp(paths.source, paths.destination, prefix) == 0;
}

/// Moves the directory whose entry is at `source` (starting at `sourceCluster`) into the
/// placeholder made at the destination; `placeholderMet` when an earlier run had made one.
[[nodiscard]] int MoveIntoPlaceholder(VolumeState& volume, const MovePaths& paths,
                                      const EntryLocation& source, uint32_t sourceCluster,
                                      bool placeholderMet) {
  if (CreatePlaceholder(paths.source, paths.destination) != 0) return 4;
  // Making the placeholder may have grown the destination's directory through the FAT.
  ForgetFatCache(volume);
  int found = WalkPath(volume, paths.destination, sourceCluster, volume.buffers.destinationParent);
  if (found != 0) {
    std::fputs(found < 0 ? "Error finding New directory\n"
                         : "Directory cannot be moved to its own descendant\n",
               stderr);
    // The refusal is reported; a placeholder that cannot go either is left for the user.
    (void)dos::DeleteFile(paths.destination);
    return 4;
  }
  EntryLocation target = volume.location;
  if (target.parentCluster == source.parentCluster) {
    // One directory under two spellings: renamed in place, without the placeholder.
    if (dos::DeleteFile(paths.destination) != 0) {
      dos::ReportSystemError(dos::ShownText(paths.destination).c_str(), dos::DosError());
      return 4;
    }
    return RenameInPlace(volume, paths, source);
  }
  int moved = MoveEntry(volume, paths, source, sourceCluster, target);
  if (placeholderMet) ReportSettled("Completed", paths.source, DirectoryOf(paths.destination));
  return moved;
}

/// Moves the directory by editing its entries on the disk.
[[nodiscard]] int RelocateEntries(DirectoryMover& mover, const MovePaths& paths) {
  VolumeState& volume = mover.volume;
  SectorBuffers& buffers = volume.buffers;
  if (WalkPath(volume, paths.source, 0, buffers.sourceParent) != 0) {
    std::fprintf(stderr, "Can't find %s\n", dos::ShownText(paths.source).c_str());
    return 4;
  }
  EntryLocation source = volume.location;
  uint32_t sourceCluster = EntryStartCluster(volume, buffers.sourceParent, source.slot.offset);
  if (ReadFirstSector(volume, sourceCluster, buffers.bootAndCluster) != 0) {
    dos::ReportSystemError("Read error", dos::DosError());
    return 4;
  }
  if (!HasDotEntries(volume, buffers.bootAndCluster, sourceCluster)) {
    std::fputs("Cannot move directory: Disk has unknown format\n", stderr);
    return 4;
  }
  uint32_t recorded = EntryStartCluster(volume, buffers.bootAndCluster, kDotDotOffset);
  if (recorded != source.parentCluster) {
    int settled = SettleParentPointer(mover, paths, source, sourceCluster, recorded);
    if (settled != kGoOn) return settled;
  }
  if (SameParent(paths)) return RenameInPlace(volume, paths, source);
  bool placeholderMet = false;
  if (int settled = SettleDestination(volume, paths, source, sourceCluster, placeholderMet);
      settled != kGoOn)
    return settled;
  return MoveIntoPlaceholder(volume, paths, source, sourceCluster, placeholderMet);
}

/// The same-parent rename on a network-shell drive; -2 when it does not apply.
[[nodiscard]] int RenameOnNetWare(NetWareMemo& memo, const MovePaths& paths) {
  const char* sourceName = NamePart(paths.source);
  const char* destinationName = NamePart(paths.destination);
  size_t prefix = sourceName - paths.source;
  if (static_cast<size_t>(destinationName - paths.destination) != prefix) return -2;
  if (!IsNetWareDrive(memo, paths.drive) ||
      std::strncmp(paths.source, paths.destination, prefix) != 0)
    return -2;
  // The new name is given with the parent's path: a bare name would be taken relative to the
  // current directory and could move the directory there.
  if (dos::RenameFile(paths.source, paths.destination) == 0) return 0;
  std::fputs("Error renaming ", stderr);
  dos::ReportSystemError(dos::ShownText(paths.source).c_str(), dos::DosError());
  return -1;
}

}  // namespace

int RelocateDirectory(DirectoryMover& mover, const char* source, const char* destination) {
  MovePaths paths;
  if (!FullPath(source, paths.source)) dos::EndProgram(4);
  if (paths.source[1] != ':') {
    std::fputs("Source drive must be a single letter\n", stderr);
    return 4;
  }
  paths.drive = UpperChar(paths.source[0]) - 'A';
  if (!FullPath(destination, paths.destination)) dos::EndProgram(4);
  if (paths.destination[1] != ':' || UpperChar(paths.destination[0]) != paths.drive + 'A') {
    std::fputs("New directory must be on same drive as original.\n", stderr);
    return 4;
  }
  if (dos::RenameFile(paths.source, paths.destination) == 0) return 0;
  if (int renamed = RenameOnNetWare(mover.netware, paths); renamed != -2) return renamed;
  // The sector reads that follow write out what the drive buffers themselves, and fail on
  // their own where the disk does.
  (void)dos::DiskReset();
  mover.volume.largeDisk = IsLargeDiskDos();
  // DOS may have changed the FAT since the last move.
  ForgetFatCache(mover.volume);
  if (IsRemoteDrive(paths.drive) || LoadVolumeGeometry(mover.volume, paths.drive) != 0) {
    std::string from = paths.source;
    std::string to = paths.destination;
    if (int refused = CheckTreeMove(from, to)) return refused;
    return RecreateTree(from, to);
  }
  return RelocateEntries(mover, paths);
}

void SettleSecondEntry(DirectoryMover& mover, const char* stale, const char* current) {
  MovePaths paths;
  if (!FullPath(stale, paths.source)) dos::EndProgram(4);
  if (!FullPath(current, paths.destination)) dos::EndProgram(4);
  paths.drive = UpperChar(paths.source[0]) - 'A';
  VolumeState& volume = mover.volume;
  (void)dos::DiskReset();
  volume.largeDisk = IsLargeDiskDos();
  ForgetFatCache(volume);
  if (paths.source[1] != ':' || IsRemoteDrive(paths.drive) ||
      LoadVolumeGeometry(volume, paths.drive) != 0)
    return;
  SectorBuffers& buffers = volume.buffers;
  if (WalkPath(volume, paths.source, 0, buffers.sourceParent) != 0) return;
  EntryLocation source = volume.location;
  uint32_t cluster = EntryStartCluster(volume, buffers.sourceParent, source.slot.offset);
  if (ReadFirstSector(volume, cluster, buffers.bootAndCluster) != 0 ||
      !HasDotEntries(volume, buffers.bootAndCluster, cluster))
    return;
  uint32_t recorded = EntryStartCluster(volume, buffers.bootAndCluster, kDotDotOffset);
  // Only an entry whose ".." names the other entry's parent is the stale one.
  if (recorded == source.parentCluster ||
      FindDirectoryEntry(volume, cluster, recorded, buffers.destinationParent) != 0)
    return;
  DeleteOldEntry(volume, source);
  ReportSettled("Completed", paths.source, DirectoryOf(paths.destination));
}

bool IsRemoteDrive(int drive) {
  dos::DosVersion version = dos::GetDosVersion();
  if (version.major < 3 || (version.major == 3 && version.minor < 10)) return false;
  bool remote = false;
  return dos::IsRemote(drive + 1, remote) == 0 && remote;
}

bool IsNetWareDrive(NetWareMemo& memo, int drive) {
  if (memo.drive != drive) {
    memo.drive = drive;
    memo.answer = dos::NetworkShellPresent() && dos::NetworkShellDrive(drive + 1);
  }
  return memo.answer;
}

void AbortWithDiskWarning(const char* message) {
  dos::ReportSystemError(message, dos::DosError());
  std::fputs("\aWarning: Your disk may be corrupted !\n", stderr);
  dos::EndProgram(4);
}
