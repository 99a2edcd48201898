#pragma once

// The drive file as text: read only when it is a regular file of bounded size, cut into lines
// of bounded length, a leading UTF-8 byte-order mark skipped.

#include <string>
#include <vector>

namespace dos {

/// The most a drive file may hold, and the longest line in it (without its line end).
inline constexpr size_t kMaxDriveFileBytes = size_t{1} << 20;
inline constexpr size_t kMaxDriveFileLine = 4096;

/// What became of reading a drive file.
enum class DriveFileRead {
  kMissing,  // no such file: the next place is tried
  kRead,     // `lines` holds its lines
  kRefused,  // `problem` says why (it exists but is no readable drive file)
};

/// Reads the drive file at `path` into `lines` (each without its line end: "\n", or "\r\n").
/// A path that exists but is not a regular file, cannot be reached, is too large or has a line
/// too long is refused with one message (without line end) that starts with the path.
[[nodiscard]] DriveFileRead ReadDriveFileLines(const std::string& path,
                                               std::vector<std::string>& lines,
                                               std::string& problem);

}  // namespace dos
