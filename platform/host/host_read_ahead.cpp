/*
 * Reads small plain files in worker threads before the program asks for them and hands their bytes
 * over from memory. ExpectReads turns a directory's names into a plan, Plan queues it, Work reads
 * each job through ReadWhole, and TakeReadAhead wraps the bytes that Take returns in a
 * ReadAheadFile. The same workers also share the calls of a ForEach, which LookAhead uses to
 * examine many directory entries at once. The queue, the count of bytes held and the ForEach in
 * progress are guarded by one mutex, which is released during the system calls themselves.
 */
#include "platform/host/host_read_ahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/host/dos_attrib_xattr.h"
#include "platform/host/host_drive_parts.h"
#include "platform/services/dos_error.h"

namespace dos {

HostReadAhead::~HostReadAhead() {
  {
    // The flag is set under the mutex so that a worker cannot test it, miss the change and then
    // sleep through the notification. A worker in the middle of a file finishes that file before
    // its join returns.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    DropLocked();
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void HostReadAhead::Plan(std::vector<Planned> files) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    DropLocked();
    for (Planned& file : files) {
      // ReadWhole proves the end of a file by having a spare byte in a buffer of at most
      // kFileBytes, so a file of exactly 1048576 bytes could not pass; one of 1048575 can.
      if (file.size >= kFileBytes) continue;
      auto job = std::make_shared<Job>();
      job->file = std::move(file);
      jobs_.push_back(std::move(job));
    }
    // The minimum only decides whether threads are worth starting. Once workers exist, a plan of a
    // single file is queued too.
    if (jobs_.size() < kFewestFiles && workers_.empty()) {
      jobs_.clear();
      return;
    }
  }
  // Threads are started once, by the first plan large enough; later plans find `workers_` filled
  // and the loop does not run.
  for (size_t i = workers_.empty() ? HostWorkerCount() : 0; i > 0; --i) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer workers, or none: the program reads what they do not
    }
  }
  if (workers_.empty()) Drop();
  wake_.notify_all();
}

bool HostReadAhead::Take(const std::string& relative, std::vector<uint8_t>& bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto at = std::find_if(jobs_.begin(), jobs_.end(), [&](const std::shared_ptr<Job>& job) {
    return job->file.relative == relative;
  });
  // A file that was not planned leaves the queue as it is, so the planned files can still be taken
  // afterwards.
  if (at == jobs_.end()) return false;
  // The files before it were passed over: their bytes go.
  size_t passed = static_cast<size_t>(at - jobs_.begin());
  for (size_t i = 0; i <= passed; ++i) {
    std::shared_ptr<Job> job = jobs_.front();
    jobs_.pop_front();
    // `next_` is an index into `jobs_`, so it moves down with each job popped. With A B C D queued
    // and D the first not started (3), taking B pops two and leaves 1, which is D again.
    if (next_ > 0) --next_;
    // A job no worker has begun is not waited for: the loop ends and the caller gets false. A
    // passed job still being read keeps its share of `held_`, which its worker gives back.
    if (i < passed || job->state == State::kWaiting) {
      if (job->state == State::kRead) held_ -= job->bytes.size();
      job->dropped = true;
      continue;
    }
    // Names the one job whose completion must signal `done_`, so workers finishing other files do
    // not wake the program.
    awaited_ = job.get();
    done_.wait(lock, [&] { return job->state != State::kReading; });
    awaited_ = nullptr;
    bool read = job->state == State::kRead;
    if (read) {
      held_ -= job->bytes.size();
      bytes = std::move(job->bytes);
    }
    job->dropped = true;
    // Workers that wait for room are woken; the others have nothing to do or are busy.
    bool room = full_;
    full_ = false;
    lock.unlock();
    if (room) wake_.notify_all();
    return read;
  }
  return false;
}

void HostReadAhead::Drop() {
  std::lock_guard<std::mutex> lock(mutex_);
  DropLocked();
}

// The caller must hold `mutex_`. Only bytes already read are subtracted here; for a job being
// read, the worker returns its own reservation, so subtracting it here too would count it twice.
void HostReadAhead::DropLocked() {
  for (const std::shared_ptr<Job>& job : jobs_) {
    if (job->state == State::kRead) held_ -= job->bytes.size();
    job->dropped = true;
  }
  jobs_.clear();
  next_ = 0;
}

void HostReadAhead::ForEach(size_t count, const std::function<void(size_t)>& look) {
  std::unique_lock<std::mutex> lock(mutex_);
  look_ = &look;
  lookCount_ = count;
  lookNext_ = 0;
  lock.unlock();
  wake_.notify_all();
  lock.lock();
  // The calling thread takes indexes as well, so the work completes even when no worker is free or
  // none was started.
  Help(lock);
  // Running out of indexes is not enough: another helper may still be inside its last call, using
  // `look` and the caller's data.
  helped_.wait(lock, [&] { return helpers_ == 0; });
  look_ = nullptr;
}

void HostReadAhead::Help(std::unique_lock<std::mutex>& lock) {
  const std::function<void(size_t)>& look = *look_;
  size_t count = lookCount_;
  // Counted before the lock is released, so ForEach cannot see zero helpers and return while this
  // thread still holds a reference to its function.
  ++helpers_;
  lock.unlock();
  // The atomic increment gives each index to one thread only. Every helper overshoots once to
  // learn that none is left, so the counter ends above `count`.
  for (size_t i = lookNext_++; i < count; i = lookNext_++) look(i);
  lock.lock();
  if (--helpers_ == 0) helped_.notify_all();
}

void HostReadAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // A file waits while the bytes held would pass their bound, unless nothing is held.
    wake_.wait(lock, [&] {
      if (stopping_) return true;
      // Calls of a ForEach go before file reads, and are taken even when the bytes held leave no
      // room for another file.
      if (look_ && lookNext_ < lookCount_) return true;
      if (next_ >= jobs_.size()) return false;
      full_ = held_ != 0 && held_ + jobs_[next_]->file.size > kHeldBytes;
      return !full_;
    });
    if (stopping_) return;
    if (look_ && lookNext_ < lookCount_) {
      Help(lock);
      continue;
    }
    // This copy of the pointer keeps the job alive if Take or Drop removes it from the queue
    // during the read.
    std::shared_ptr<Job> job = jobs_[next_++];
    job->state = State::kReading;
    uint64_t reserved = job->file.size;
    // The listed size is reserved before the lock goes, so that several workers reading at once
    // cannot together pass the bound. Afterwards the reservation is exchanged for the real size: a
    // file listed at 1000 bytes that grew to 1500 counts as 1500.
    held_ += reserved;
    lock.unlock();
    std::vector<uint8_t> bytes;
    bool read = false;
    try {
      read = ReadWhole(job->file.relative, job->file.size, bytes);
    } catch (const std::bad_alloc&) {
      bytes = {};  // no memory for it here: the program reads it at its turn
    }
    lock.lock();
    held_ -= reserved;
    if (read && !job->dropped) {
      held_ += bytes.size();
      job->bytes = std::move(bytes);
    }
    job->state = read ? State::kRead : State::kFailed;
    if (awaited_ == job.get()) done_.notify_one();
  }
}

bool HostReadAhead::ReadWhole(const std::string& relative, uint64_t size,
                              std::vector<uint8_t>& bytes) const {
  // As the drive opens a plain file its directory listed.
  long opened =
      OpenAtRoot(root_->get(), relative, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (opened < 0) return false;
  HostFd fd(static_cast<int>(opened));
  // One byte more than listed: a read that comes back short has found the end.
  bytes.resize(static_cast<size_t>(std::min(size + 1, kFileBytes)));
  size_t filled = 0;
  bool whole = false;
  for (;;) {
    // For a file listed at 100 bytes the buffer is 101: a read of 100 proves the end, while 101
    // means it grew and the buffer doubles to 202. An empty file gets one byte of room and ends at
    // once.
    ssize_t n =
        pread(fd.get(), bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(filled));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    filled += static_cast<size_t>(n);
    if (filled < bytes.size()) {
      whole = true;
      break;
    }
    // Longer than listed: it grew; a file too long for the workers is left to the program.
    if (bytes.size() >= kFileBytes) break;
    bytes.resize(static_cast<size_t>(std::min<uint64_t>(bytes.size() * 2, kFileBytes)));
  }
  bytes.resize(filled);
  return whole;
}

void HostDrive::ExpectReads(const DrivePath& dir, const std::vector<ExpectedRead>& files) {
  HostDir at;
  DirKey key;
  // The names as the open at each file's turn finds them.
  CachedNames* names = Resolve(dir, dir.size(), at, key, Check::kNone);
  if (!names) return;
  std::vector<HostReadAhead::Planned> planned;
  planned.reserve(files.size());
  for (const ExpectedRead& file : files) {
    std::string host;
    unsigned char type = DT_UNKNOWN;
    // Links and entries of unknown type are left out, since only a name listed as a regular file
    // is planned.
    if (FindIn(at, names->names, key, file.name, host, &type) == 0 && type == DT_REG)
      planned.push_back({PathBeneath(at, host), file.size});
  }
  if (!readAhead_) {
    if (planned.size() < HostReadAhead::kFewestFiles) return;
    readAhead_ = std::make_unique<HostReadAhead>(rootFd_);
  }
  readAhead_->Plan(std::move(planned));
}

std::vector<HostDrive::Looked> HostDrive::LookAhead(
    const HostDir& dir, const std::vector<std::string>& hosts,
    const std::vector<uint32_t>& examined, const std::function<bool(uint32_t)>& readStored) const {
  // Only where a copy has started the readers, and where their start-up is worth it.
  constexpr size_t kFewestLooks = 16;
  std::vector<Looked> looked;
  if (!readAhead_ || examined.size() < kFewestLooks) return looked;
  looked.resize(hosts.size());
  std::vector<bool> stored(examined.size());
  // Asked here on the calling thread, before the workers join in, so `readStored` need not be
  // callable from several threads; the workers only read the answers.
  for (size_t k = 0; k < examined.size(); ++k) stored[k] = readStored(examined[k]);
  readAhead_->ForEach(examined.size(), [&](size_t k) {
    uint32_t i = examined[k];
    Looked& look = looked[i];
    look.statResult = fstatat(dir.Fd(), hosts[i].c_str(), &look.st, AT_SYMLINK_NOFOLLOW);
    if (look.statResult == 0 && stored[k] && !S_ISLNK(look.st.st_mode)) {
      look.stored.length =
          ReadStored(dir, hosts[i], kDosAttribName, look.stored.value, sizeof look.stored.value);
      // errno belongs to the thread that made the call, so it must be saved here, before another
      // call on this thread replaces it.
      look.stored.error = errno;
      look.storedRead = true;
    }
    look.looked = true;
  });
  return looked;
}

void HostDrive::DropReadAhead() {
  if (readAhead_) readAhead_->Drop();
}

bool HostDrive::TakeReadAhead(const HostDir& dir, const std::string& name,
                              std::unique_ptr<DriveFile>& file) {
  std::vector<uint8_t> bytes;
  // Files are matched by this exact path, so it must be built by PathBeneath just as ExpectReads
  // built it.
  if (!readAhead_ || !readAhead_->Take(PathBeneath(dir, name), bytes)) return false;
  file = std::make_unique<ReadAheadFile>(std::move(bytes));
  return true;
}

int ReadAheadFile::Read(void* buffer, size_t count, size_t& done) {
  // A position at or past the end reads zero bytes and still succeeds. With 10 bytes, position 8
  // and a count of 5, `done` is 2.
  uint64_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
  done = static_cast<size_t>(std::min<uint64_t>(count, left));
  if (done > 0) std::memcpy(buffer, bytes_.data() + position_, done);
  position_ += done;
  return 0;
}

int ReadAheadFile::Write(const void*, size_t, size_t& done) {
  done = 0;
  return kErrorAccessDenied;
}

int ReadAheadFile::Seek(int64_t offset, SeekOrigin origin, uint64_t& position) {
  int64_t base = origin == SeekOrigin::kStart ? 0
                 : origin == SeekOrigin::kEnd ? static_cast<int64_t>(bytes_.size())
                                              : static_cast<int64_t>(position_);
  // A seek to before the start is refused and leaves the position unchanged; one past the end is
  // accepted. In a file of 10 bytes, -4 from the end gives 6, and -11 fails.
  if (offset < 0 && -offset > base) return kErrorSeek;
  position_ = position = static_cast<uint64_t>(base + offset);
  return 0;
}

int ReadAheadFile::Length(uint64_t& length) {
  length = bytes_.size();
  return 0;
}

int ReadAheadFile::SetDateTime(uint16_t, uint16_t) {
  return kErrorAccessDenied;
}

}  // namespace dos
