/*
 * Implements reading, writing, seeking, mapping and closing of one open host file on positioned
 * system calls, so the descriptor's own offset never matters and position_ alone says where the
 * next transfer starts. Read, Seek, Length and Map settle an unknown size through KnowSize, while
 * transfers move position_ and size_ together. Writes and a new date only set flags; Close acts on
 * them while the descriptor is still open. StoreAttributes works on a bare descriptor and keeps
 * the archive record in step with the stored A bit.
 */
#include "platform/host/host_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/host/dos_attrib_xattr.h"
#include "platform/services/dos_error.h"
#include "platform/services/dos_time.h"

namespace dos {

namespace {

// A written file is changed since its last backup: a stored attribute without A gets it.
void MarkArchive(int fd) {
  char value[256];
  ssize_t length = fgetxattr(fd, kDosAttribName, value, sizeof value);
  uint8_t stored = 0;
  // A file without a stored value is left alone, since it already reports A. Failures are ignored
  // here: marking is a best effort that cannot make Close fail.
  if (length < 0 || !DecodeDosAttrib(value, static_cast<size_t>(length), stored)) return;
  if (stored & kAttrArchive) return;
  std::string text = EncodeDosAttrib(stored | kAttrArchive);
  // The record goes only once A is really stored; if storing fails, the cleared A keeps its
  // record.
  if (fsetxattr(fd, kDosAttribName, text.data(), text.size(), 0) == 0)
    fremovexattr(fd, kArchiveRecordName);
}

// Keeps what a file is while its A is cleared, and drops the record once A is stored.
int StoreArchiveRecord(int fd, uint8_t bits) {
  if (bits & kAttrArchive) {
    // No record to remove, or a host without extended attributes, counts as success.
    bool gone = fremovexattr(fd, kArchiveRecordName) == 0 || errno == ENODATA || errno == ENOTSUP;
    return gone ? 0 : kErrorAccessDenied;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) return kErrorAccessDenied;
  std::string record = EncodeArchiveRecord(st);
  if (fsetxattr(fd, kArchiveRecordName, record.data(), record.size(), 0) != 0)
    return kErrorAccessDenied;
  return 0;
}

}  // namespace

// Asks the host until one call succeeds; after a failure the size stays unknown and the next call
// asks again.
int HostFile::KnowSize() {
  if (size_ != kSizeUnknown) return 0;
  struct stat st;
  if (fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) return kErrorReadFault;
  size_ = std::max(static_cast<uint64_t>(st.st_size), position_);
  return 0;
}

// With the size unknown, 512 bytes asked of a 300-byte file from position 0 take one pread: n is
// 300, size_ becomes 300 and the loop ends with done at 300.
int HostFile::Read(void* buffer, size_t count, size_t& done) {
  done = 0;
  while (done < count) {
    size_t wanted = count - done;
    ssize_t n = pread(fd_.get(), static_cast<char*>(buffer) + done, wanted,
                      static_cast<off_t>(position_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kErrorReadFault;
    done += static_cast<size_t>(n);
    // A plain file comes back short only at its end.
    if (size_ == kSizeUnknown && static_cast<size_t>(n) < wanted) size_ = position_ + done;
    // A short read at the known end is the end: no further read to see it return nothing.
    if (n == 0 || position_ + done >= size_) break;
  }
  position_ += done;
  // Reached when the buffer was filled, or count was 0, without showing the end. A fault returned
  // here leaves done and position_ already advanced.
  if (size_ == kSizeUnknown) return KnowSize();
  size_ = std::max(size_, position_);
  return 0;
}

int HostFile::Write(const void* buffer, size_t count, size_t& done) {
  done = 0;
  // Set before the outcome is known, so even a failed write has Close mark the file.
  written_ = true;
  if (count == 0) {
    // A write of no bytes sets the file's length to the position: at 100 in a 300-byte file it
    // leaves 100 bytes, and past the end it extends the file.
    if (ftruncate(fd_.get(), static_cast<off_t>(position_)) != 0)
      return DosErrorFromErrno(errno, kErrorWriteFault);
    size_ = position_;
    return 0;
  }
  int result = 0;
  while (done < count) {
    ssize_t n = pwrite(fd_.get(), static_cast<const char*>(buffer) + done, count - done,
                       static_cast<off_t>(position_ + done));
    if (n < 0 && errno == EINTR) continue;
    // A full disk ends the write short, which is how DOS reports it; anything else is a fault.
    if (n < 0 && DosErrorFromErrno(errno, kErrorWriteFault) != kErrorDiskFull)
      result = kErrorWriteFault;
    if (n < 0) break;
    done += static_cast<size_t>(n);
  }
  // Bytes written before a failure still count, so position_ advances even when a fault is
  // returned.
  position_ += done;
  size_ = std::max(size_, position_);
  return result;
}

int HostFile::Seek(int64_t offset, SeekOrigin origin, uint64_t& position) {
  if (origin == SeekOrigin::kEnd)
    if (int error = KnowSize()) return error;
  int64_t base = origin == SeekOrigin::kStart ? 0
                 : origin == SeekOrigin::kEnd ? static_cast<int64_t>(size_)
                                              : static_cast<int64_t>(position_);
  // From the end of a 100-byte file, -30 gives 70, while -101 fails and leaves position_ as it
  // was. A target past the end is accepted.
  if (offset < 0 && -offset > base) return kErrorSeek;
  position_ = static_cast<uint64_t>(base + offset);
  position = position_;
  return 0;
}

int HostFile::Length(uint64_t& length) {
  if (int error = KnowSize()) return error;
  length = size_;
  return 0;
}

int HostFile::Map(uint64_t length, const uint8_t*& data) {
  data = nullptr;
  if (KnowSize() != 0) return kErrorNotSupported;
  // mmap rejects a length of zero, and touching pages wholly past the end of the file would raise
  // a signal instead of returning an error.
  if (length == 0 || length > size_) return kErrorNotSupported;
  void* mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd_.get(), 0);
  if (mapped == MAP_FAILED) return kErrorNotSupported;
  data = static_cast<const uint8_t*>(mapped);
  return 0;
}

int HostFile::TransferFrom(DriveFile& source, size_t count, size_t& done) {
  done = 0;
  auto* from = dynamic_cast<HostFile*>(&source);
  if (!from) return kErrorNotSupported;
  auto in = static_cast<off_t>(from->position_);
  auto out = static_cast<off_t>(position_);
  // Given explicit offsets, the call leaves both descriptors' own offsets alone. It may move fewer
  // than count bytes, so the caller must go by done.
  ssize_t n = copy_file_range(from->fd_.get(), &in, fd_.get(), &out, count, 0);
  if (n < 0) return DosErrorFromErrno(errno, kErrorNotSupported);
  done = static_cast<size_t>(n);
  written_ = true;
  from->position_ += done;
  // Nothing copied is taken as the end of the source, which settles its unknown size.
  if (from->size_ == kSizeUnknown && n == 0) from->size_ = from->position_;
  if (from->size_ != kSizeUnknown) from->size_ = std::max(from->size_, from->position_);
  position_ += done;
  size_ = std::max(size_, position_);
  return 0;
}

int HostFile::SetDateTime(uint16_t date, uint16_t time) {
  stamped_ = true;
  date_ = date, time_ = time;
  return 0;
}

int HostFile::Close() {
  int fd = fd_.get();
  if (written_ && !plain_) MarkArchive(fd);
  int result = 0;
  if (stamped_) {
    // The access time is left as it is; only the modification time is set.
    struct timespec times[2] = {{0, UTIME_OMIT}, {TimeFromDosStamp(date_, time_), 0}};
    if (futimens(fd, times) != 0) result = kErrorAccessDenied;
  }
  // release gives up ownership, so the descriptor is not closed a second time. An earlier stamp
  // error takes precedence over one from close.
  if (close(fd_.release()) != 0 && result == 0) result = kErrorWriteFault;
  return result;
}

int StoreAttributes(int fd, bool directory, uint8_t attribute) {
  uint8_t bits = attribute & (kAttrArchive | kAttrSystem | kAttrHidden | kAttrReadOnly);
  // R does not count for a file when deciding whether a value is needed: A with R removes it,
  // whereas R alone on a directory is stored.
  uint8_t marked = directory ? bits : bits & (kAttrArchive | kAttrSystem | kAttrHidden);
  // The record goes first when A is cleared and last when it is set: a half-done change
  // leaves at worst a record beside a stored A, which nothing reads.
  bool cleared = !directory && !(bits & kAttrArchive);
  if (cleared)
    if (int error = StoreArchiveRecord(fd, bits)) return error;
  if (marked == (directory ? 0 : kAttrArchive)) {
    if (fremovexattr(fd, kDosAttribName) != 0 && errno != ENODATA && errno != ENOTSUP)
      return kErrorAccessDenied;
  } else {
    std::string text = EncodeDosAttrib(directory ? bits | kAttrDirectory : bits);
    if (fsetxattr(fd, kDosAttribName, text.data(), text.size(), 0) != 0) return kErrorAccessDenied;
  }
  return directory || cleared ? 0 : StoreArchiveRecord(fd, bits);
}

}  // namespace dos
