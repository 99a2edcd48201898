#pragma once

// Where the drives come from: the variable TESSARY_DRIVES when it is set, else the first drive
// file that exists ($XDG_CONFIG_HOME/tessary/drives or ~/.config/tessary/drives, then
// /etc/tessary/drives). Both hold entries X=PATH[,OPTION...]: separated by `;` in the
// variable, one a line in the file (blank lines and `#` comments allowed). A part written in
// double quotes keeps its `;`, `,`, `#` and blanks; inside the quotes `""` is one quote. A
// path that begins with `~/` lies in the home directory; no entry holds a control character.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/drive.h"
#include "platform/services/platform_settings.h"

namespace dos {

/// One drive as configured: its letter, host path and options, and where it was written
/// ("TESSARY_DRIVES" or "FILE:LINE"), for messages about it.
struct DriveEntry {
  int letter = 0;  // 0 = A
  std::string path;
  DriveOptions options;
  std::string text;    // the entry as written, blanks around it dropped
  std::string source;  // "TESSARY_DRIVES", or the drive file and line: "/etc/tessary/drives:3"
};

/// Reads the entries of `text` (a TESSARY_DRIVES value, or one line of a drive file without
/// its comment) and appends them to `entries`, `~` in a path standing for `home`. Every
/// entry's letter must be new. On a bad entry returns false with one message (without line
/// end) that starts with `where`.
[[nodiscard]] bool ParseDriveText(std::string_view text, const std::string& source,
                                  const std::string& where, const std::optional<std::string>& home,
                                  std::vector<DriveEntry>& entries, std::string& problem);

/// The configured drives: from TESSARY_DRIVES when `settings` has it (a value that names no
/// drive is a bad setting), else from the first of its drive files that exists; none when
/// there is neither. On a bad entry, or a drive file that exists but cannot be read as one,
/// returns false with one message (without line end).
[[nodiscard]] bool ReadDriveEntries(const PlatformSettings& settings,
                                    std::vector<DriveEntry>& entries, std::string& problem);

}  // namespace dos
