#pragma once

// Host files read ahead: worker threads open, read whole and close the plain files that the
// program is about to read, one after another, into memory that the one thread using the DOS
// services takes over at each file's turn. A file the workers could not open or read whole is
// left to the program, which opens it at its turn as it would have: what fails, fails there
// and then, as before. Only the workers' own jobs are shared with them; nothing of the drive.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/host_drive.h"

namespace dos {

class HostReadAhead {
 public:
  /// The most bytes of one file read ahead, and of all the files read and not yet taken.
  static constexpr uint64_t kFileBytes = uint64_t{1} << 20;
  static constexpr uint64_t kHeldBytes = uint64_t{16} << 20;
  /// The fewest files a plan must name for the workers to start.
  static constexpr size_t kFewestFiles = 4;

  /// Reads beneath the drive's root `root` (kept open while any worker runs).
  explicit HostReadAhead(SharedFd root) : root_(std::move(root)) {}
  ~HostReadAhead();
  HostReadAhead(const HostReadAhead&) = delete;
  HostReadAhead& operator=(const HostReadAhead&) = delete;

  /// One file to read: its path beneath the root (as OpenBeneath takes it) and the size its
  /// directory listed.
  struct Planned {
    std::string relative;
    uint64_t size = 0;
  };
  /// Replaces what is planned with `files`, in the order they will be taken.
  void Plan(std::vector<Planned> files);
  /// Takes the file `relative` when it was read ahead whole: true with its bytes. Everything
  /// planned before it goes. False where it was not (planned, read yet, or readable).
  bool Take(const std::string& relative, std::vector<uint8_t>& bytes);
  /// Forgets everything planned and read (the drive changed, or another program may change it).
  void Drop();
  /// Calls `look(i)` for every i below `count`, on the workers and the calling thread together,
  /// and returns once every call has returned. `look` may only make system calls and fill in
  /// what belongs to its own i.
  void ForEach(size_t count, const std::function<void(size_t)>& look);

 private:
  enum class State { kWaiting, kReading, kRead, kFailed };
  struct Job {
    Planned file;
    State state = State::kWaiting;
    bool dropped = false;  // no longer planned: what a worker reads of it is let go
    std::vector<uint8_t> bytes;
  };

  void Work();
  // Takes calls of the ForEach in progress until none is left; `lock` is held on entry and exit.
  void Help(std::unique_lock<std::mutex>& lock);
  // Opens, reads whole and closes the file: false where it could not.
  bool ReadWhole(const std::string& relative, uint64_t size, std::vector<uint8_t>& bytes) const;
  void DropLocked();

  SharedFd root_;
  std::mutex mutex_;
  std::condition_variable wake_;  // the workers: work to do, room, or the end
  std::condition_variable done_;  // the program: a job read
  // The jobs not yet taken, in plan order; each is a shared_ptr so that a worker can finish
  // one that was dropped meanwhile.
  std::deque<std::shared_ptr<Job>> jobs_;
  size_t next_ = 0;    // the first job no worker has started
  uint64_t held_ = 0;  // the bytes read and reading, not yet taken
  bool stopping_ = false;
  bool full_ = false;             // a worker waits for the program to take what it holds
  const Job* awaited_ = nullptr;  // the job the program waits for
  // The ForEach in progress: its calls, the next index to take, and the workers inside it.
  const std::function<void(size_t)>* look_ = nullptr;
  size_t lookCount_ = 0;
  std::atomic<size_t> lookNext_{0};
  size_t helpers_ = 0;
  std::condition_variable helped_;  // the program: the last helper has left
  std::vector<std::thread> workers_;
};

/// An open file of a host drive whose bytes were read ahead: reads come from memory.
class ReadAheadFile : public DriveFile {
 public:
  explicit ReadAheadFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  [[nodiscard]] int Read(void* buffer, size_t count, size_t& done) override;
  [[nodiscard]] int Write(const void* buffer, size_t count, size_t& done) override;
  [[nodiscard]] int Seek(int64_t offset, SeekOrigin origin, uint64_t& position) override;
  [[nodiscard]] int Length(uint64_t& length) override;
  [[nodiscard]] int SetDateTime(uint16_t date, uint16_t time) override;
  [[nodiscard]] int Close() override { return 0; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t position_ = 0;
};

}  // namespace dos
