/*
 * Runs a queue of whole files through worker threads. Submit appends to files_ and wakes a worker,
 * Work writes the next untaken entry without holding the lock, and Settle blocks until finished_
 * reaches the queue's length, then hands everything back and empties it. Start must have returned
 * true first, or nothing would take the files and Settle would not return.
 */
#include "platform/host/host_behind_writers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/host/host_drive_parts.h"

namespace dos {

namespace {

// Writes the bytes [from, to) of `data` at their places: the errno of a failed write, or 0.
int WriteSpan(int fd, const uint8_t* data, size_t from, size_t to) {
  // Each pass resumes where the last write ended: if 4 of 10 bytes went out, the next call asks
  // for 6 at offset 4. An empty span returns 0 without a call.
  for (size_t done = from; done < to;) {
    ssize_t n = pwrite(fd, data + done, to - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A full disk may end a write short before it fails.
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Creates, writes, dates and closes one file: the errno of the step that failed, or 0.
int WriteWhole(int root, BehindFile& file) {
  long opened =
      OpenAtRoot(root, file.relative, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (opened < 0) return errno;
  int fd = static_cast<int>(opened);
  // Set as soon as the exclusive create succeeds, so that after a later failure the caller knows
  // the file is its own to remove.
  file.created = true;
  if (file.killAfter == BehindFile::KillAfter::kMade) raise(SIGKILL);
  size_t size = file.failOnPurpose ? file.data.size() / 2 : file.data.size();
  size_t first = file.killAfter == BehindFile::KillAfter::kHalf ? size / 2 : size;
  int error = WriteSpan(fd, file.data.data(), 0, first);
  if (file.killAfter == BehindFile::KillAfter::kHalf) raise(SIGKILL);
  if (error == 0) error = WriteSpan(fd, file.data.data(), first, size);
  if (error == 0 && file.failOnPurpose) error = EIO;
  if (file.killAfter == BehindFile::KillAfter::kWritten) raise(SIGKILL);
  // The access time is left alone. The date is set after the last write, which would otherwise
  // move it again.
  struct timespec times[2] = {{0, UTIME_OMIT}, {file.modified, 0}};
  if (error == 0 && file.stamped && futimens(fd, times) != 0) error = errno;
  if (file.killAfter == BehindFile::KillAfter::kDated) raise(SIGKILL);
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

// A worker returns only once no file is left to take, so files handed over but never settled are
// still written before the joins end.
BehindWriters::~BehindWriters() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool BehindWriters::Start() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (unsupported_) return false;
  }
  if (!threads_.empty()) return true;
  unsigned count = HostWorkerCount();
  try {
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Those that started serve; none started: the files go the usual way.
  }
  return !threads_.empty();
}

void BehindWriters::Submit(BehindFile file) {
  uint64_t bytes = file.data.size();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.push_back(std::make_unique<BehindFile>(std::move(file)));
  }
  bytes_ += bytes;
  work_.notify_one();
}

std::vector<BehindFile> BehindWriters::Settle() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return finished_ == files_.size(); });
  std::vector<BehindFile> settled;
  settled.reserve(files_.size());
  for (std::unique_ptr<BehindFile>& file : files_) settled.push_back(std::move(*file));
  files_.clear();
  next_ = finished_ = 0;
  bytes_ = 0;
  return settled;
}

void BehindWriters::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || next_ < files_.size(); });
    if (next_ == files_.size()) return;
    // Held by pointer to the file itself, because Submit may grow files_ and move its elements
    // while this one is written unlocked.
    BehindFile* file = files_[next_++].get();
    lock.unlock();
    file->error = WriteWhole(root_->get(), *file);
    lock.lock();
    if (file->error == ENOSYS && !file->created) unsupported_ = true;
    if (++finished_ == files_.size()) done_.notify_all();
  }
}

}  // namespace dos
