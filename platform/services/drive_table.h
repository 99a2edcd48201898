#pragma once

// The drive table and the other settings that StartPlatform reads: the program-wide state of
// the DOS services.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/dos_types.h"
#include "platform/services/drive.h"
#include "platform/services/drive_config.h"
#include "platform/services/platform_settings.h"

namespace dos {

/// One drive letter: where its drive comes from, the drive once a program has used it, its
/// options and its current directory.
struct DriveSlot {
  std::unique_ptr<Drive> drive;  // opened on the letter's first use, or given
  DriveEntry entry;              // no path for a drive that was given
  DriveOptions options;
  DrivePath current;
  bool notReady = false;  // opening failed and the reason has been written
  int waitFailure = 0;    // the drive could not write back before a prompt: told at the end
  /// True when the letter names a drive, opened or not.
  bool Configured() const { return drive || !entry.path.empty(); }
};

/// Opens the drive that `entry` names; nullptr with the reason (without line end) in
/// `problem`. The drive kinds sit above the services, which are handed this at start-up.
using DriveOpener = std::unique_ptr<Drive> (*)(const DriveEntry& entry, std::string& problem);

/// The directory parts of absolute DOS paths resolved lately, by their text (`\SRC\D1\`).
/// Resolving them is text work alone while they name no long name, so an entry holds for as
/// long as the code page it was upper-cased in.
struct DirectoryTextMemo {
  struct Entry {
    int codePage = 0;  // none yet
    std::string text;
    bool plain = false;  // 8.3 names alone; else resolved each time against the drive
    DrivePath path;
  };
  std::array<Entry, 4> entries;
  size_t next = 0;  // the entry replaced next
};

/// The settings and drives of the running program.
struct PlatformState {
  std::array<DriveSlot, 26> drives;
  DriveOpener openDrive = nullptr;  // how a configured letter's drive is opened
  int currentDrive = 2;             // 0 = A
  DosVersion version;
  uint64_t memoryBytes = 0;
  std::optional<SystemDate> date;
  DirectoryTextMemo directoryTexts;
};

/// A drive handed to the platform as an object rather than named by a TESSARY_DRIVES entry
/// (tests, and kinds of drive that no entry can name).
struct GivenDrive {
  char letter = 'C';
  std::unique_ptr<Drive> drive;
  DriveOptions options;
};

/// The free memory a program has unless TESSARY_MEMORY says otherwise: 256 MiB.
inline constexpr uint64_t kDefaultMemoryBytes = uint64_t{256} << 20;

/// The state of the running program.
PlatformState& Platform();

/// The configured slot of `drive` (0 = A), opened or not, or nullptr.
DriveSlot* FindDrive(int drive);

/// True when `path` of `drive` is the host file of a mounted image drive: it is in use, and
/// is neither written, truncated, deleted nor renamed.
bool IsMountedImage(Drive& drive, const DrivePath& path);

/// Opens the drive of `slot` through `openDrive` unless it is open: 0, or "Drive not ready"
/// when its path is missing, unreadable or holds no volume the suite can use. With `report`
/// the reason is written to standard error, once per program, and later calls fail without
/// trying again.
[[nodiscard]] int OpenSlot(DriveOpener openDrive, DriveSlot& slot, bool report = true);

/// The drive of `drive` (0 = A), opened on its first use: 0, "Invalid drive" for a letter
/// that is not configured, or OpenSlot's "Drive not ready".
[[nodiscard]] int UseDrive(int drive, Drive*& out);

/// The host-directory drive of `state` whose root holds the absolute host path `hostPath`
/// (the deepest such root), or -1; `relative` is the rest of the path below that root. The
/// directory drives are opened for it, quietly.
[[nodiscard]] int DriveHolding(PlatformState& state, const std::string& hostPath,
                               std::string& relative);

/// Builds a fresh state from `settings` and the `given` drives; the configured letters open
/// their drives through `openDrive`. Given drives alone make the table when `settings` names
/// no drives (TESSARY_DRIVES unset); otherwise they join the configured ones (TESSARY_DRIVES or
/// the drive file), and the first configured drive is the current one; with none at all, C: is
/// the working directory. On a bad setting returns false and puts one message (without line
/// end) naming the variable and the entry into `problem`.
[[nodiscard]] bool ReadSettings(const PlatformSettings& settings, std::vector<GivenDrive> given,
                                DriveOpener openDrive, PlatformState& state, std::string& problem);

}  // namespace dos
