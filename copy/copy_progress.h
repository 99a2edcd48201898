#pragma once

// What REPLIX tells a person who watches a long copy: the current file, how much of it is
// copied (or verified), the rate and the time that file still needs, with the files and bytes
// done so far, on the status line (ProgressLine).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/progress_line.h"

/// The counts behind the line.
struct CopyCounts {
  uint32_t files = 0;     // files finished before the current one
  uint64_t runBytes = 0;  // bytes copied and verified in the whole run
  std::string name;       // the current source file
  uint64_t size = 0;      // its size
  uint64_t copied = 0;    // its bytes copied so far
  uint64_t verified = 0;  // its bytes read back so far
  bool verify = false;    // it is read back after the copy
};

/// The line's text for `counts` after `elapsed` seconds of the run:
/// "2 files, 1.2 GiB  C:\BIG.DAT  copied 300 MiB of 600 MiB  150 MiB/s  0:06 left".
std::string CopyProgressText(const CopyCounts& counts, double elapsed);

class CopyProgress {
 public:
  /// Progress drawn on `line`, with the time from `clock` (seconds) and the run begun at
  /// `start`.
  CopyProgress(dos::ProgressLine& line, double (*clock)(), double start);

  /// True when the line can be shown at all (someone watches).
  bool Watched() const { return line_.Watched(); }

  /// A new file of `size` bytes begins; `verify` when it is read back afterwards.
  void StartFile(std::string_view name, uint64_t size, bool verify);
  /// `bytes` more of the current file copied, or read back.
  void Copied(uint64_t bytes);
  void Verified(uint64_t bytes);
  /// The current file is done.
  void EndFile();

 private:
  void Update();

  dos::ProgressLine& line_;
  double (*clock_)();
  double start_;
  CopyCounts counts_;
};
