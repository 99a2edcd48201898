// The DOS attributes of host entries: the owner write bit, user.DOSATTRIB and the archive
// record.

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/host/dos_attrib_xattr.h"
#include "platform/host/host_drive.h"
#include "platform/services/dos_types.h"

namespace dos {

namespace {

// getxattrat(2), which the C library does not wrap yet.
constexpr long kGetXattrAt = 464;
struct XattrArgs {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};

}  // namespace

ssize_t HostDrive::ReadStored(const HostDir& dir, const std::string& name, const char* attribute,
                              char* value, size_t size) const {
  // Reading by descriptor and name spares the host a walk of the whole path per entry. (Read
  // by the listing's workers too.)
  static std::atomic<bool> byDescriptor = true;
  if (byDescriptor) {
    XattrArgs args{reinterpret_cast<uintptr_t>(value), static_cast<uint32_t>(size), 0};
    long length = syscall(kGetXattrAt, dir.Fd(), name.c_str(), AT_SYMLINK_NOFOLLOW, attribute,
                          &args, sizeof args);
    if (length >= 0 || errno != ENOSYS) return length;
    byDescriptor = false;
  }
  // Older hosts: through the descriptor's name in /proc, which no swapped link can redirect,
  // and only without /proc through the whole path.
  std::string viaDescriptor = "/proc/self/fd/" + std::to_string(dir.Fd()) + "/" + name;
  ssize_t length = lgetxattr(viaDescriptor.c_str(), attribute, value, size);
  if (length >= 0 || errno != ENOENT || access("/proc/self/fd", F_OK) == 0) return length;
  return lgetxattr(HostPathIn(dir, name).c_str(), attribute, value, size);
}

// A file whose A the suite cleared, and that another program has written since, reports A
// again, as DOS would after the write.
bool HostDrive::ChangedSinceCleared(const HostDir& dir, const std::string& name,
                                    const struct stat& st) const {
  char record[64];
  ssize_t length = ReadStored(dir, name, kArchiveRecordName, record, sizeof record);
  return length >= 0 && !MatchesArchiveRecord(record, static_cast<size_t>(length), st);
}

uint8_t HostDrive::ReadAttributes(const HostDir& dir, const std::string& name,
                                  const struct stat& st, bool dotName, uint8_t fields,
                                  const Stored* known) {
  uint8_t stored = 0;
  bool marked = false;
  if (!noXattrs_ && (fields & (kFieldHiddenSystem | kFieldArchive))) {
    Stored read;
    if (!known) {
      read.length = ReadStored(dir, name, kDosAttribName, read.value, sizeof read.value);
      read.error = errno;
      known = &read;
    }
    ssize_t length = known->length;
    if (length >= 0) marked = DecodeDosAttrib(known->value, static_cast<size_t>(length), stored);
    if (length < 0 && known->error == ENOTSUP) noXattrs_ = true;
    if (marked && !(stored & kAttrArchive) && (fields & kFieldArchive) && S_ISREG(st.st_mode) &&
        ChangedSinceCleared(dir, name, st))
      stored |= kAttrArchive;
  }
  uint8_t attribute;
  if (S_ISDIR(st.st_mode)) {
    attribute = kAttrDirectory;
    if (marked) attribute |= stored & (kAttrArchive | kAttrSystem | kAttrHidden | kAttrReadOnly);
  } else {
    attribute = marked ? stored & (kAttrArchive | kAttrSystem | kAttrHidden) : kAttrArchive;
    if (!(st.st_mode & S_IWUSR)) attribute |= kAttrReadOnly;
  }
  if (dotName) attribute |= kAttrHidden;
  return attribute;
}

uint8_t HostDrive::EntryAttributes(const HostEntry& entry) {
  return ReadAttributes(entry.TargetDir(), entry.TargetName(), entry.st, entry.name[0] == '.');
}

}  // namespace dos
