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
#include "platform/services/platform_settings.h"

namespace dos {

/// One drive letter: its drive (none when the letter is not configured), its options and
/// its current directory.
struct DriveSlot {
  std::unique_ptr<Drive> drive;
  DriveOptions options;
  DrivePath current;
};

/// The settings and drives of the running program.
struct PlatformState {
  std::array<DriveSlot, 26> drives;
  int currentDrive = 2;  // 0 = A
  DosVersion version;
  uint64_t memoryBytes = 0;
  std::optional<SystemDate> date;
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

/// The configured slot of `drive` (0 = A), or nullptr.
DriveSlot* FindDrive(int drive);

/// The host-directory drive of `state` whose root holds the absolute host path `hostPath`
/// (the deepest such root), or -1; `relative` is the rest of the path below that root.
[[nodiscard]] int DriveHolding(const PlatformState& state, const std::string& hostPath,
                               std::string& relative);

/// Builds a fresh state from `settings` and the `given` drives. Given drives alone make the
/// table when `settings` names no drives; otherwise they join the named ones, and the first
/// named drive is the current one. On a bad setting returns false and puts one message
/// (without line end) naming the variable and the entry into `problem`.
[[nodiscard]] bool ReadSettings(const PlatformSettings& settings, std::vector<GivenDrive> given,
                                PlatformState& state, std::string& problem);

}  // namespace dos
