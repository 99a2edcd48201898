#pragma once

// Where GUIDA finds its help file: the name as typed, through the drives; a bare name that no
// drive holds (`guida TESSARY.HLP` with no drive set up) also in the suite's own folder, where
// the help file is installed beside the programs.

#include <string>

namespace guida {

/// The DOS path to open for the help file typed as `typed`: `typed` itself when it names a
/// file, has a drive or a directory, or is not in GUIDA's own folder either; otherwise the
/// file in that folder, on the drive mapped for it ("Z:\TESSARY.HLP").
[[nodiscard]] std::string LocateHelpFile(const std::string& typed);

}  // namespace guida
