#pragma once

// The host directory that a fuzz target works in as drive C:, made once per process and
// removed when the process ends.

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzing {

/// The scratch directory; empty until MakeScratchDrive has run.
inline std::string& ScratchDirectory() {
  static std::string dir;
  return dir;
}

/// Makes a fresh directory named after `purpose` (in memory where the host offers it) and
/// sets TESSARY_DRIVES and TESSARY_CURRENT so that it is the current drive C:.
inline void MakeScratchDrive(const std::string& purpose) {
  std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  pattern += "/tessary-" + purpose + "-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  ScratchDirectory() = pattern;
  std::atexit([] { std::filesystem::remove_all(ScratchDirectory()); });
  setenv("TESSARY_DRIVES", ("C=" + pattern).c_str(), 1);
  setenv("TESSARY_CURRENT", "C:\\", 1);
}

}  // namespace fuzzing
