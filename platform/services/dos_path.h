#pragma once

// DOS paths as the services read them: an optional drive letter and colon, components
// separated by `\` or `/`, relative to the drive's current directory unless they begin with a
// separator; `.` and `..` resolved (`..` stops at the root), a trailing `.` dropped from a
// name, names upper-cased and checked to be 8.3 names.

#include <string_view>

#include "platform/services/drive.h"

namespace dos {

/// A DOS path resolved against the drive table.
struct ResolvedPath {
  int drive = 0;                   // 0 = A
  DrivePath path;                  // from the drive's root
  bool wild = false;               // the last component holds `*` or `?`
  bool trailingSeparator = false;  // the text ended in `\` or `/` after a name
};

/// Applies the components of `text` (no drive letter) to `path`: from the root when `text`
/// begins with a separator. A component that is no valid name but the long name of an entry of
/// `drive` (where given) stands for that entry's 8.3 name. Returns 0, "Path not found" for a
/// directory component that names nothing, or "No such file or directory" for such a last
/// component; wildcards pass in the last component when `wildLast` allows them (`wild` then
/// says whether there were any).
[[nodiscard]] int ResolveComponents(std::string_view text, DrivePath& path, bool wildLast,
                                    bool& wild, Drive* drive = nullptr);

/// Resolves `text` against the drive table and the drives' current directories: "Invalid
/// drive" for a drive letter that is not configured, "Path not found" for a path longer than
/// 255 characters, otherwise as ResolveComponents.
[[nodiscard]] int ResolvePath(const char* text, ResolvedPath& resolved, bool wildLast = false);

}  // namespace dos
