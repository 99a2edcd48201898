#pragma once

// Whole new files written by worker threads: each is created beneath a drive's root, written,
// dated and closed there, so that the host's work of making many small files runs in
// parallel. The workers make system calls and nothing else; the caller learns every file's
// outcome, in the order it handed them over, when it settles them.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/host_drive.h"

namespace dos {

/// One file to write, and (once settled) what became of it.
struct BehindFile {
  std::string relative;  // beneath the root: the directories' host names and the file's
  std::vector<uint8_t> data;
  bool stamped = false;
  int64_t modified = 0;        // seconds since the epoch, where stamped
  bool failOnPurpose = false;  // a test-only fault: the write fails half done
  // A test-only fault: the program is killed once the file is made, half written, written or
  // dated.
  enum class KillAfter { kNever, kMade, kHalf, kWritten, kDated } killAfter = KillAfter::kNever;
  int error = 0;         // the errno of the step that failed; 0 when the file was written whole
  bool created = false;  // the file was made (and stands, whole or not)
};

/// The workers of one drive. Not for use by several callers at once.
class BehindWriters {
 public:
  explicit BehindWriters(SharedFd root) : root_(std::move(root)) {}
  ~BehindWriters();
  BehindWriters(const BehindWriters&) = delete;
  BehindWriters& operator=(const BehindWriters&) = delete;

  /// Starts the workers where they are not running: false where the host cannot, or where it
  /// turned out to lack the create beneath a root (an older kernel).
  [[nodiscard]] bool Start();
  /// Hands `file` over to the running workers; where memory runs short it throws
  /// std::bad_alloc, and nothing is handed over.
  void Submit(BehindFile file);
  /// The files handed over and not yet settled, and their bytes.
  size_t Count() const { return files_.size(); }
  uint64_t Bytes() const { return bytes_; }
  /// Waits until every file handed over is done; returns them in order with their outcomes.
  std::vector<BehindFile> Settle();

 private:
  void Work();

  SharedFd root_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::vector<std::unique_ptr<BehindFile>> files_;  // guarded by mutex_, as are the counts
  size_t next_ = 0;                                 // the first file no worker has taken
  size_t finished_ = 0;
  bool stopping_ = false;
  bool unsupported_ = false;  // a create found the kernel without openat2
  uint64_t bytes_ = 0;        // the caller's own count
};

}  // namespace dos
