// The host drive's caches: the names of directories by their identity, the descriptors of
// subdirectories entered, and directories walked to whole by their DOS path.

#include <algorithm>
#include <ctime>

#include "platform/host/host_drive.h"
#include "platform/host/host_drive_parts.h"
#include "platform/services/dos_error.h"

namespace dos {

namespace {

bool SameStamp(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_nlink == b.st_nlink && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A directory changed within the host's timestamp granularity may change again without its
// stamp showing it: its names are read afresh until it has been quiet for a while.
bool Settled(const struct stat& st) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const struct timespec& last = st.st_ctim.tv_sec > st.st_mtim.tv_sec ? st.st_ctim : st.st_mtim;
  double age = static_cast<double>(now.tv_sec - last.tv_sec) +
               static_cast<double>(now.tv_nsec - last.tv_nsec) / 1e9;
  return age > 0.1;
}

// True when `name` in the directory `fd` is the entry `id` itself (not a link to it).
bool NameIs(int fd, const std::string& name, const std::pair<dev_t, ino_t>& id) {
  struct stat st;
  if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return st.st_dev == id.first && st.st_ino == id.second;
}

}  // namespace

HostDrive::CachedNames* HostDrive::CachedOf(const HostDir& dir, DirKey& key) {
  struct stat st;
  if (fstat(dir.Fd(), &st) != 0) return nullptr;
  return CachedWith(dir, st, key);
}

HostDrive::CachedNames* HostDrive::CachedWith(const HostDir& dir, const struct stat& st,
                                              DirKey& key) {
  key = DirKey{st.st_dev, st.st_ino};
  auto at = names_.find(key);
  // Names that hold this program's own changes are read once more when the directory has
  // settled: a change beside this program's within the stamp's granularity shows then.
  if (at != names_.end() && at->second.settled && SameStamp(at->second.stamp, st) &&
      (at->second.quiet || !Settled(st)))
    return &at->second;
  if (at == names_.end() &&
      (names_.size() >= kCachedDirectories || cachedNameCount_ >= kCachedNames)) {
    names_.clear();
    cachedNameCount_ = 0;
  }
  CachedNames& cached = names_[key];
  cached.stamp = st;
  cached.settled = cached.quiet = Settled(st);
  cached.pinned = false;
  cached.generation = ++generations_;
  if (!cached.names.Read(dir.Fd())) {
    names_.erase(key);
    return nullptr;
  }
  cachedNameCount_ += cached.names.hosts().size();
  return &cached;
}

DirectoryNames* HostDrive::NamesOf(const HostDir& dir, DirKey& key) {
  CachedNames* cached = CachedOf(dir, key);
  return cached ? &cached->names : nullptr;
}

const std::vector<std::string>& HostDrive::DosNamesOf(const HostDir& dir, DirectoryNames& names,
                                                      const DirKey& key) {
  AliasMemo& memo = memos_[key];
  const std::vector<std::string>& hosts = names.hosts();
  std::vector<std::optional<AliasHint>> ahead;
  if (!names.mapped()) ahead = AliasHintsAhead(dir, hosts, names.keys(), memo);
  const std::vector<std::string>& dosNames = names.DosNames(memo, [&](size_t i) {
    return i < ahead.size() && ahead[i] ? *ahead[i] : AliasHintOf(dir, hosts[i]);
  });
  if (memo.empty()) memos_.erase(key);
  return dosNames;
}

void HostDrive::NoteChange(const HostDir& dir, const std::string& added, unsigned char type,
                           const std::string& removed, const std::string& addedDosName,
                           const struct stat* known) {
  struct stat st;
  if (known)
    st = *known;
  else if (fstat(dir.Fd(), &st) != 0)
    return;
  DirKey key{st.st_dev, st.st_ino};
  if (!removed.empty()) kept_.erase(KeptKey{key, removed});
  auto at = names_.find(key);
  if (at == names_.end()) return;
  if (!removed.empty()) at->second.names.Remove(removed);
  if (!added.empty()) at->second.names.Add(added, type, addedDosName);
  // This program's own change: the names are up to date as of the new stamp.
  at->second.stamp = st;
  at->second.settled = true;
  at->second.quiet = false;
}

void HostDrive::NoteRemoved(const HostDir& dir, const std::string& removed) {
  auto at = resolved_.end();
  for (auto each = resolved_.begin(); each != resolved_.end() && at == resolved_.end(); ++each)
    if (each->second.dir.fd == dir.fd) at = each;
  if (at == resolved_.end()) return NoteChange(dir, "", 0, removed);
  // The stamp is left as it was: the next check of the names reads the directory again.
  kept_.erase(KeptKey{at->second.key, removed});
  auto names = names_.find(at->second.key);
  if (names != names_.end()) names->second.names.Remove(removed);
}

int HostDrive::FindHostName(const HostDir& dir, const std::string& dosName, std::string& host) {
  DirKey key;
  DirectoryNames* names = NamesOf(dir, key);
  if (!names) return kErrorPathNotFound;
  return FindIn(dir, *names, key, dosName, host);
}

int HostDrive::FindIn(const HostDir& dir, DirectoryNames& names, const DirKey& key,
                      const std::string& dosName, std::string& host, unsigned char* type) {
  if (const std::string* plain = names.FindPlain(dosName)) {
    host = *plain;
    if (type) *type = names.types()[static_cast<size_t>(plain - names.hosts().data())];
    return 0;
  }
  if (dosName.find('~') == std::string::npos) return kErrorFileNotFound;
  // Only an alias is left.
  (void)DosNamesOf(dir, names, key);
  long found = names.IndexOfDosName(dosName);
  if (found < 0) return kErrorFileNotFound;
  auto index = static_cast<size_t>(found);
  host = names.hosts()[index];
  if (type) *type = names.types()[index];
  return 0;
}

// A subdirectory's descriptor is kept with the names of its parent as they were read. While
// those names are the same read of a directory that had been quiet, any change to the parent
// since would show in its stamp, so the name still leads to the same directory. Names that
// hold this program's own changes cannot rule out a change beside it within the stamp's
// granularity: there the name is checked to still be that directory. A directory reached
// through a link is never kept, as its target's path is not covered by the parent's names.
int HostDrive::Enter(HostDir& dir, const std::string& dosName, bool& viaLink,
                     const struct stat* known, struct stat* entered) {
  DirKey key;
  CachedNames* cached = known ? CachedWith(dir, *known, key) : CachedOf(dir, key);
  std::string host;
  if (!cached || FindIn(dir, cached->names, key, dosName, host) != 0) return kErrorPathNotFound;
  KeptKey kept{key, host};
  if (const SharedFd* fd = FindKept(kept, *cached, dir)) {
    dir.fd = *fd;
    dir.host.push_back(std::move(host));
    return 0;
  }
  if (!OpenChild(dir, host)) {
    viaLink = true;
    return DescendLink(dir, host, 0);
  }
  struct stat st;
  if (!cached->settled || fstat(dir.Fd(), &st) != 0) return 0;
  Keep(kept, cached->generation, dir.fd, st);
  if (entered) *entered = st;
  return 0;
}

const SharedFd* HostDrive::FindKept(const KeptKey& key, const CachedNames& names,
                                    const HostDir& parent) {
  auto at = kept_.find(key);
  if (at == kept_.end()) return nullptr;
  KeptDir& kept = at->second;
  bool current = kept.generation == names.generation &&
                 (names.quiet || NameIs(parent.Fd(), key.second, kept.id));
  if (!current) {
    kept_.erase(at);
    return nullptr;
  }
  kept.used = ++useClock_;
  return &kept.fd;
}

void HostDrive::Keep(const KeptKey& key, uint64_t generation, const SharedFd& fd,
                     const struct stat& st) {
  if (kept_.size() >= kKeptDirectories) {
    auto oldest = std::min_element(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) {
      return a.second.used < b.second.used;
    });
    kept_.erase(oldest);
  }
  kept_[key] = KeptDir{fd, DirKey{st.st_dev, st.st_ino}, generation, ++useClock_};
}

std::string DosPathKey(const DrivePath& path, size_t count) {
  size_t length = count;
  for (size_t i = 0; i < count; ++i) length += path[i].size();
  std::string key;
  key.reserve(length);
  for (size_t i = 0; i < count; ++i) key.append(1, '\\').append(path[i]);
  return key;
}

HostDrive::CachedNames* HostDrive::Resolve(const DrivePath& path, size_t count, HostDir& dir,
                                           DirKey& key, Check check) {
  std::string dosPath = DosPathKey(path, count);
  auto at = resolved_.find(dosPath);
  auto known = at == resolved_.end() ? names_.end() : names_.find(at->second.key);
  if (known != names_.end()) {
    // The directory must still stand at its path (not moved, nor swapped for a link there);
    // its place is checked once for the changes that follow one another in it.
    if (check == Check::kPlace && dosPath == placed_) check = Check::kNone;
    struct stat st;
    bool placed = check == Check::kNone || StatAtPath(at->second.dir, st) == 0;
    placed = placed && (check == Check::kNone ||
                        (S_ISDIR(st.st_mode) && DirKey{st.st_dev, st.st_ino} == at->second.key));
    if (placed && check != Check::kNone) placed_ = dosPath;
    CachedNames* names = nullptr;
    if (placed)
      names = check == Check::kNames ? CachedWith(at->second.dir, st, key) : &known->second;
    if (names) {
      at->second.used = ++useClock_;
      dir = at->second.dir;
      key = at->second.key;
      return names;
    }
  }
  if (at != resolved_.end()) resolved_.erase(at);
  bool viaLink = false;
  placed_.clear();
  struct stat entered = {};
  if (OpenDirectory(path, count, dir, viaLink, &entered) != 0) return nullptr;
  CachedNames* names = entered.st_nlink ? CachedWith(dir, entered, key) : CachedOf(dir, key);
  if (names && !viaLink) {
    Remember(dosPath, dir, key);
    placed_ = dosPath;
  }
  return names;
}

void HostDrive::Remember(const std::string& dosPath, const HostDir& dir, const DirKey& key) {
  if (resolved_.size() >= kResolvedDirectories && !resolved_.count(dosPath)) {
    auto oldest = std::min_element(
        resolved_.begin(), resolved_.end(),
        [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
    resolved_.erase(oldest);
  }
  resolved_[dosPath] = ResolvedDir{dir, key, ++useClock_};
}

}  // namespace dos
