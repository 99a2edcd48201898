// The host drive's files written behind: whole new files of plain names handed to the
// drive's writers, and what their outcomes leave in the drive's names.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "platform/host/host_behind_writers.h"
#include "platform/host/host_drive.h"
#include "platform/host/host_drive_parts.h"
#include "platform/services/dos_error.h"
#include "platform/services/dos_time.h"
#include "platform/services/fault_hook.h"

namespace dos {

namespace {

// Bounds on what waits for the writers: beyond them the caller settles and goes on.
constexpr size_t kMostBehind = 256;
constexpr uint64_t kMostBehindBytes = uint64_t{32} << 20;

}  // namespace

int HostDrive::CreateBehind(const DrivePath& path, std::vector<uint8_t>& data, bool stamped,
                            uint16_t date, uint16_t time) {
  if (path.empty()) return kErrorNotSupported;
  if (behind_ && (behind_->Count() >= kMostBehind || behind_->Bytes() >= kMostBehindBytes))
    return kErrorNotSupported;
  HostDir parent;
  DirKey key;
  // The names as last known, as Create's first try takes them: the exclusive create sees a
  // name that came since, and the kernel keeps the create beneath the root and off links.
  CachedNames* names = Resolve(path, path.size() - 1, parent, key, Check::kNone);
  std::string existing;
  if (!names || FindIn(parent, names->names, key, path.back(), existing) != kErrorFileNotFound)
    return kErrorNotSupported;
  std::string name = NewHostName(path.back());
  if (NeedsPin(name, path.back()) || PlainShortName(name) != path.back()) return kErrorNotSupported;
  for (const BehindName& behind : behindNames_)
    if (behind.key == key && behind.name == name) return kErrorNotSupported;
  if (!behind_) behind_ = std::make_unique<BehindWriters>(rootFd_);
  if (!behind_->Start()) return kErrorNotSupported;
  BehindFile file;
  file.relative = PathBeneath(parent, name);
  file.data = std::move(data);
  file.stamped = stamped;
  if (stamped) file.modified = TimeFromDosStamp(date, time);
  // Where the host's memory runs short, the file goes the usual way.
  try {
    BehindName named{parent, key, name, path.back()};
    if (behindNames_.size() == behindNames_.capacity()) behindNames_.reserve(2 * kMostBehind);
    file.failOnPurpose = FaultDue("behind-write");
    using Kill = BehindFile::KillAfter;
    file.killAfter = FaultDue("behind-kill-made")      ? Kill::kMade
                     : FaultDue("behind-kill-half")    ? Kill::kHalf
                     : FaultDue("behind-kill-written") ? Kill::kWritten
                     : FaultDue("behind-kill-dated")   ? Kill::kDated
                                                       : Kill::kNever;
    behind_->Submit(std::move(file));
    behindNames_.push_back(std::move(named));
  } catch (const std::bad_alloc&) {
    return kErrorNotSupported;
  }
  return 0;
}

int HostDrive::SettleBehind(size_t& written) {
  written = 0;
  if (!behind_) return 0;
  std::vector<BehindFile> files = behind_->Settle();
  std::vector<BehindName> names = std::move(behindNames_);
  behindNames_.clear();
  // The names join their directories' as of the stamps the directories have now, all written.
  struct stat stamp;
  bool stamped = false;
  for (; written < files.size() && files[written].error == 0; ++written) {
    const BehindName& done = names[written];
    if (written == 0 || names[written - 1].key != done.key)
      stamped = fstat(done.parent.Fd(), &stamp) == 0;
    if (stamped) NoteChange(done.parent, done.name, DT_REG, "", done.dosName, &stamp);
  }
  if (written == files.size()) return 0;
  RemoveBehind(files, names, written);
  return DosErrorFromErrno(files[written].error, kErrorWriteFault);
}

void HostDrive::RemoveBehind(const std::vector<BehindFile>& files,
                             const std::vector<BehindName>& names, size_t first) const {
  // Only what the writers made themselves: each was created new, so it is theirs to remove.
  for (size_t i = first; i < files.size(); ++i)
    if (files[i].created) unlinkat(names[i].parent.Fd(), names[i].name.c_str(), 0);
}

}  // namespace dos
