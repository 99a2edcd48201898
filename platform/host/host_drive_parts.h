#pragma once

// What the units of the host drive share among themselves.

#include <fcntl.h>
#include <sys/types.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/services/drive.h"

namespace dos {

/// Flags that open a directory, never through a link.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

/// Opens `relative` beneath the directory `root` as `flags` and `mode` say, the kernel keeping
/// the path beneath it and off every link: the descriptor, or -1 with errno (ENOSYS where the
/// kernel cannot keep a path so). Makes the one system call and nothing else, so that worker
/// threads may call it.
long OpenAtRoot(int root, const std::string& relative, int flags, mode_t mode);

/// Worker threads besides the caller's for a host unit's parallel work: enough to keep one
/// thread fed, few enough to leave the machine to others.
inline unsigned HostWorkerCount() {
  unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 3u);
}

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
