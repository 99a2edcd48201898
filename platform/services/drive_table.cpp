/*
 * Keeps one program-wide table of 26 drive letters and opens a configured drive only when
 * something needs it. UseDrive goes through FindDrive, which turns away unconfigured letters, then
 * OpenSlot, which leaves the opened drive in its slot for later calls. DriveHolding uses OpenSlot
 * without a report, so a failure there does not mark the letter as not ready.
 */
#include "platform/services/drive_table.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/services/dos_error.h"
#include "platform/services/host_streams.h"

namespace dos {

PlatformState& Platform() {
  static PlatformState state;
  return state;
}

DriveSlot* FindDrive(int drive) {
  if (drive < 0 || drive >= 26) return nullptr;
  DriveSlot& slot = Platform().drives[static_cast<size_t>(drive)];
  return slot.Configured() ? &slot : nullptr;
}

bool IsMountedImage(Drive& drive, const DrivePath& path) {
  // A file inside an image is never a host file: it is not looked up at all.
  if (drive.ImageFile()) return false;
  std::vector<FileIdentity> images;
  for (const DriveSlot& slot : Platform().drives)
    if (slot.drive)
      if (std::optional<FileIdentity> image = slot.drive->ImageFile()) images.push_back(*image);
  FileIdentity id;
  // Tested left to right: the drive is asked for an identity only when some image is open, and a
  // non-zero result counts as not mounted.
  if (images.empty() || path.empty() || drive.Identity(path, id) != 0) return false;
  return std::find(images.begin(), images.end(), id) != images.end();
}

int OpenSlot(DriveOpener openDrive, DriveSlot& slot, bool report) {
  if (slot.drive) return 0;
  if (slot.notReady) return kErrorNotReady;
  std::string reason = "no kind of drive can be opened";
  if (openDrive) slot.drive = openDrive(slot.entry, reason);
  if (slot.drive) return 0;
  if (report) {
    slot.notReady = true;
    // The reason names host paths (UTF-8): they are shown as the host spells them.
    PrintHostMessage(std::string("Drive ") + static_cast<char>('A' + slot.entry.letter) +
                     ": not ready: " + reason + " (" + slot.entry.source + ")\n");
  }
  return kErrorNotReady;
}

int UseDrive(int drive, Drive*& out) {
  out = nullptr;
  DriveSlot* slot = FindDrive(drive);
  if (!slot) return kErrorInvalidDrive;
  if (int error = OpenSlot(Platform().openDrive, *slot)) return error;
  out = slot->drive.get();
  return 0;
}

int DriveHolding(PlatformState& state, const std::string& hostPath, std::string& relative) {
  int best = -1;
  size_t bestLength = 0;
  for (int d = 0; d < 26; ++d) {
    DriveSlot& slot = state.drives[static_cast<size_t>(d)];
    struct stat st;
    bool directory =
        !slot.entry.path.empty() && stat(slot.entry.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // A drive already open is considered whatever its path; an unopened one must be a directory,
    // so image files are not opened here.
    if (!slot.drive && (!directory || OpenSlot(state.openDrive, slot, false) != 0)) continue;
    std::string root = slot.drive->HostRoot();
    if (root.empty()) continue;
    // The added slash keeps the root /src from holding /src2/a.
    bool holds = root == "/" || hostPath == root || hostPath.rfind(root + "/", 0) == 0;
    // A later root must be strictly longer to win: /src/lib (8) replaces /src (4), and between
    // equal roots the lower letter stays.
    if (!holds || (best >= 0 && root.size() <= bestLength)) continue;
    best = d, bestLength = root.size();
    relative = hostPath.substr(root == "/" ? 1 : root.size());
  }
  return best;
}

}  // namespace dos
