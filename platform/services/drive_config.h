#pragma once

// Where the drives come from: the variable TESSARY_DRIVES when it is set, else the first drive
// file that exists ($XDG_CONFIG_HOME/tessary/drives or ~/.config/tessary/drives, then
// /etc/tessary/drives). Both hold entries X=PATH[,OPTION...]: separated by `;` in the
// variable, one a line in the file (blank lines and `#` comments allowed). A part written in
// double quotes keeps its `;`, `,`, `#` and blanks; inside the quotes `""` is one quote.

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
/// its comment) and appends them to `entries`. Every entry's letter must be new. On a bad
/// entry returns false with one message (without line end) that starts with `where`.
[[nodiscard]] bool ParseDriveText(std::string_view text, const std::string& source,
                                  const std::string& where, std::vector<DriveEntry>& entries,
                                  std::string& problem);

/// The configured drives: from `variable` (TESSARY_DRIVES) when it is set (a value that names
/// no drive is a bad setting), else from the first of `files` that exists; none when there is
/// neither. On a bad entry or an unreadable file returns false with one message (without line
/// end).
[[nodiscard]] bool ReadDriveEntries(const std::optional<std::string>& variable,
                                    const DriveFiles& files, std::vector<DriveEntry>& entries,
                                    std::string& problem);

}  // namespace dos
