#pragma once

// The settings a program starts with: the drive table, the current directory, the DOS
// version, the free memory, today's date and the code page, as the environment variables and
// the drive file give them.

#include <optional>
#include <string>

namespace dos {

/// The drive files that are read when TESSARY_DRIVES is unset, the first that exists.
struct DriveFiles {
  std::string user = {};    // $XDG_CONFIG_HOME/tessary/drives or ~/.config/tessary/drives
  std::string system = {};  // /etc/tessary/drives
};

/// One field for each variable, unset where the variable is; the texts are read as the
/// variables' values are (README: Drives).
struct PlatformSettings {
  std::optional<std::string> drives = {};      // TESSARY_DRIVES
  std::optional<std::string> current = {};     // TESSARY_CURRENT
  std::optional<std::string> dosVersion = {};  // TESSARY_DOS_VERSION
  std::optional<std::string> memory = {};      // TESSARY_MEMORY
  std::optional<std::string> date = {};        // TESSARY_DATE
  std::optional<std::string> codePage = {};    // TESSARY_CODEPAGE
  DriveFiles driveFiles = {};                  // none unless the environment names them
  std::optional<std::string> home = {};        // HOME: what `~` in a drive path stands for
};

/// The drive files of this user, from XDG_CONFIG_HOME (an absolute path) or HOME.
[[nodiscard]] DriveFiles DriveFilesFromEnvironment();

/// The settings that the environment variables of this process give.
[[nodiscard]] PlatformSettings SettingsFromEnvironment();

}  // namespace dos
