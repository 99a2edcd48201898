#pragma once

// The settings a program starts with: the drive table, the current directory, the DOS
// version, the free memory and today's date, as the environment variables give them.

#include <optional>
#include <string>

namespace dos {

/// One field for each variable, unset where the variable is; the texts are read as the
/// variables' values are (README: Drives).
struct PlatformSettings {
  std::optional<std::string> drives = {};      // TESSARY_DRIVES
  std::optional<std::string> current = {};     // TESSARY_CURRENT
  std::optional<std::string> dosVersion = {};  // TESSARY_DOS_VERSION
  std::optional<std::string> memory = {};      // TESSARY_MEMORY
  std::optional<std::string> date = {};        // TESSARY_DATE
};

/// The settings that the environment variables of this process give.
[[nodiscard]] PlatformSettings SettingsFromEnvironment();

}  // namespace dos
