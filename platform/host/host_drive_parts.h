#pragma once

// What the units of the host drive share among themselves.

#include <fcntl.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/services/drive.h"

namespace dos {

/// Flags that open a directory, never through a link.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

/// The components of the host path `text`, without empty ones and `.`.
std::vector<std::string> SplitHostPath(std::string_view text);

/// The key of the first `count` components of `path` among the directories walked to.
std::string DosPathKey(const DrivePath& path, size_t count);

/// True when the host name `host` does not stand for `dosName` by itself: the entry's DOS name
/// is an alias, which a pin keeps.
bool NeedsPin(const std::string& host, const std::string& dosName);
/// As NeedsPin, for a host name whose PlainShortName is `plain`.
inline bool PlainNeedsPin(const std::string& plain, const std::string& dosName) {
  return plain != dosName;
}

}  // namespace dos
