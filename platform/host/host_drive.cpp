#include "platform/host/host_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string_view>

#include "platform/host/dos_attrib_xattr.h"
#include "platform/host/host_file.h"
#include "platform/services/dos_error.h"
#include "platform/services/dos_name.h"
#include "platform/services/dos_time.h"

namespace dos {

namespace {

constexpr int kMaxLinks = 16;

// getxattrat(2), which the C library does not wrap yet.
constexpr long kGetXattrAt = 464;
struct XattrArgs {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::vector<std::string> SplitHostPath(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = std::min(text.find('/', start), text.size());
    std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

int CreationError(int error) {
  if (error == EROFS) return kErrorWriteProtect;
  return DosErrorFromErrno(error, kErrorAccessDenied);
}

}  // namespace

HostFd& HostFd::operator=(HostFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

HostFd::~HostFd() {
  if (fd_ >= 0) close(fd_);
}

HostDrive::HostDrive(std::string root, HostFd rootFd, const DriveOptions& options)
    : root_(std::move(root)),
      rootFd_(std::make_shared<const HostFd>(std::move(rootFd))),
      options_(options) {}

std::unique_ptr<HostDrive> HostDrive::Open(const std::string& root, const DriveOptions& options,
                                           std::string& problem) {
  char real[PATH_MAX];
  if (!realpath(root.c_str(), real)) {
    problem = root + ": no such directory";
    return nullptr;
  }
  int fd = open(real, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    problem = root + ": not a directory that can be opened";
    return nullptr;
  }
  return std::unique_ptr<HostDrive>(new HostDrive(real, HostFd(fd), options));
}

void HostDrive::OpenRoot(HostDir& dir) const {
  dir.fd = rootFd_;
  dir.host.clear();
}

int HostDrive::OpenReal(const std::vector<std::string>& host, HostDir& dir) const {
  std::vector<std::string> components = host;
  OpenRoot(dir);
  for (const std::string& name : components) {
    HostFd next(openat(dir.Fd(), name.c_str(), kDirFlags));
    if (!next.valid()) return kErrorPathNotFound;
    dir.fd = std::make_shared<const HostFd>(std::move(next));
  }
  dir.host = std::move(components);
  return 0;
}

bool HostDrive::OpenChild(HostDir& dir, const std::string& name) const {
  HostFd next(openat(dir.Fd(), name.c_str(), kDirFlags));
  if (!next.valid()) return false;
  dir.fd = std::make_shared<const HostFd>(std::move(next));
  dir.host.push_back(name);
  return true;
}

int HostDrive::Descend(HostDir& dir, const std::string& name, int depth) const {
  return OpenChild(dir, name) ? 0 : DescendLink(dir, name, depth);
}

int HostDrive::DescendLink(HostDir& dir, const std::string& name, int depth) const {
  struct stat st;
  if (fstatat(dir.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
    return kErrorPathNotFound;
  HostEntry link;
  if (FollowLink(dir, name, link, depth) != 0 || !S_ISDIR(link.st.st_mode))
    return kErrorPathNotFound;
  std::vector<std::string> host = link.targetDir.host;
  if (!link.target.empty()) host.push_back(link.target);
  return OpenReal(host, dir);
}

// Resolves the link `name` in `from` by hand, one component at a time, so that neither an
// absolute target outside the root nor a `..` above it is ever handed to the host.
int HostDrive::FollowLink(const HostDir& from, const std::string& name, HostEntry& entry,
                          int depth) const {
  if (depth > kMaxLinks) return kErrorPathNotFound;
  char text[PATH_MAX];
  ssize_t length = readlinkat(from.Fd(), name.c_str(), text, sizeof text);
  if (length <= 0 || length == static_cast<ssize_t>(sizeof text)) return kErrorPathNotFound;
  std::string_view target(text, static_cast<size_t>(length));
  std::vector<std::string> start = from.host;
  if (target.front() == '/') {
    start.clear();
    if (root_ != "/") {
      if (target.substr(0, root_.size()) != root_) return kErrorPathNotFound;
      if (target.size() > root_.size() && target[root_.size()] != '/') return kErrorPathNotFound;
      target.remove_prefix(root_.size());
    }
  }
  std::vector<std::string> parts = SplitHostPath(target);
  HostDir dir;
  if (OpenReal(start, dir) != 0) return kErrorPathNotFound;
  bool endsInName = !parts.empty() && parts.back() != "..";
  for (size_t i = 0; i + (endsInName ? 1 : 0) < parts.size(); ++i) {
    if (parts[i] != "..") {
      if (Descend(dir, parts[i], depth + 1) != 0) return kErrorPathNotFound;
      continue;
    }
    if (dir.host.empty()) return kErrorPathNotFound;
    std::vector<std::string> up(dir.host.begin(), dir.host.end() - 1);
    if (OpenReal(up, dir) != 0) return kErrorPathNotFound;
  }
  std::string last;
  if (endsInName) {
    last = parts.back();
  } else {
    // The link names a directory reached through `..`: the entry is that directory's own
    // (the root has no name in a parent, so it is reached under an empty one).
    if (dir.host.empty()) {
      entry.isLink = true;
      if (fstat(dir.Fd(), &entry.st) != 0) return kErrorPathNotFound;
      entry.targetDir = std::move(dir);
      entry.target.clear();
      return 0;
    }
    last = dir.host.back();
    std::vector<std::string> up(dir.host.begin(), dir.host.end() - 1);
    if (OpenReal(up, dir) != 0) return kErrorPathNotFound;
  }
  struct stat st;
  if (fstatat(dir.Fd(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return kErrorPathNotFound;
  if (S_ISLNK(st.st_mode)) return FollowLink(dir, last, entry, depth + 1);
  entry.isLink = true;
  entry.targetDir = std::move(dir);
  entry.target = last;
  entry.st = st;
  return 0;
}

namespace {

// The DOS name that the new host name `name` is known to take: `dosName` where the name is
// that 8.3 name or the long name that NamedHostName kept an alias for; else "" (a fresh
// mapping decides).
std::string KnownDosName(const std::string& name, const std::string& dosName,
                         const std::string& longName) {
  return name == longName || PlainShortName(name) == dosName ? dosName : std::string();
}

// True when the host name `host` does not stand for `dosName` by itself: the entry's DOS name
// is an alias, which a pin keeps.
bool NeedsPin(const std::string& host, const std::string& dosName) {
  return PlainShortName(host) != dosName;
}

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
  const std::vector<std::string>& dosNames =
      names.DosNames(memo, [&](size_t i) { return AliasHintOf(dir, hosts[i]); });
  if (memo.empty()) memos_.erase(key);
  return dosNames;
}

void HostDrive::NoteChange(const HostDir& dir, const std::string& added, unsigned char type,
                           const std::string& removed, const std::string& addedDosName) {
  struct stat st;
  if (fstat(dir.Fd(), &st) != 0) return;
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
                      const std::string& dosName, std::string& host) {
  if (const std::string* plain = names.FindPlain(dosName)) {
    host = *plain;
    return 0;
  }
  if (dosName.find('~') == std::string::npos) return kErrorFileNotFound;
  // Only an alias is left.
  const std::vector<std::string>& dosNames = DosNamesOf(dir, names, key);
  auto at = std::find(dosNames.begin(), dosNames.end(), dosName);
  if (at == dosNames.end()) return kErrorFileNotFound;
  host = names.hosts()[static_cast<size_t>(at - dosNames.begin())];
  return 0;
}

// A subdirectory's descriptor is kept with the names of its parent as they were read. While
// those names are the same read of a directory that had been quiet, any change to the parent
// since would show in its stamp, so the name still leads to the same directory. Names that
// hold this program's own changes cannot rule out a change beside it within the stamp's
// granularity: there the name is checked to still be that directory. A directory reached
// through a link is never kept, as its target's path is not covered by the parent's names.
int HostDrive::Enter(HostDir& dir, const std::string& dosName, bool& viaLink) {
  DirKey key;
  CachedNames* cached = CachedOf(dir, key);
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
  if (cached->settled) Keep(kept, cached->generation, dir.fd);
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

void HostDrive::Keep(const KeptKey& key, uint64_t generation, const SharedFd& fd) {
  struct stat st;
  if (fstat(fd->get(), &st) != 0) return;
  if (kept_.size() >= kKeptDirectories) {
    auto oldest = std::min_element(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) {
      return a.second.used < b.second.used;
    });
    kept_.erase(oldest);
  }
  kept_[key] = KeptDir{fd, DirKey{st.st_dev, st.st_ino}, generation, ++useClock_};
}

int HostDrive::OpenDirectory(const DrivePath& path, size_t count, HostDir& dir, bool& viaLink) {
  OpenRoot(dir);
  viaLink = false;
  for (size_t i = 0; i < count; ++i)
    if (Enter(dir, path[i], viaLink) != 0) return kErrorPathNotFound;
  return 0;
}

namespace {

std::string DosPathKey(const DrivePath& path, size_t count) {
  std::string key;
  for (size_t i = 0; i < count; ++i) key += "\\" + path[i];
  return key;
}

}  // namespace

HostDrive::CachedNames* HostDrive::Resolve(const DrivePath& path, size_t count, HostDir& dir,
                                           DirKey& key, Check check) {
  std::string dosPath = DosPathKey(path, count);
  auto at = resolved_.find(dosPath);
  auto known = at == resolved_.end() ? names_.end() : names_.find(at->second.key);
  if (known != names_.end()) {
    // The directory must still stand at its path (not moved, nor swapped for a link there).
    struct stat st;
    bool placed = check == Check::kNone || StatAtPath(at->second.dir, st) == 0;
    placed = placed && (check == Check::kNone ||
                        (S_ISDIR(st.st_mode) && DirKey{st.st_dev, st.st_ino} == at->second.key));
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
  if (OpenDirectory(path, count, dir, viaLink) != 0) return nullptr;
  CachedNames* names = CachedOf(dir, key);
  if (names && !viaLink) Remember(dosPath, dir, key);
  return names;
}

int HostDrive::StatAtPath(const HostDir& dir, struct stat& st) const {
  if (dir.host.empty()) return fstat(rootFd_->get(), &st);
  std::string relative;
  for (const std::string& part : dir.host) relative += (relative.empty() ? "" : "/") + part;
  return fstatat(rootFd_->get(), relative.c_str(), &st, AT_SYMLINK_NOFOLLOW);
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

HostFd HostDrive::OpenBeneath(const HostDir& dir, const std::string& name, int flags,
                              mode_t mode) const {
  static bool available = true;
  if (!available) return HostFd();
  std::string relative;
  for (const std::string& part : dir.host) relative += part + "/";
  relative += name;
  struct open_how how = {};
  how.flags = static_cast<uint64_t>(flags);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = syscall(SYS_openat2, rootFd_->get(), relative.c_str(), &how, sizeof how);
  if (fd < 0 && errno == ENOSYS) available = false;
  return HostFd(fd < 0 ? -1 : static_cast<int>(fd));
}

int HostDrive::Locate(const DrivePath& path, HostEntry& entry, Check check) {
  if (path.empty()) return kErrorFileNotFound;
  DirKey key;
  CachedNames* names = Resolve(path, path.size() - 1, entry.parent, key, check);
  if (!names) return kErrorPathNotFound;
  if (int error = FindIn(entry.parent, names->names, key, path.back(), entry.name)) return error;
  if (fstatat(entry.parent.Fd(), entry.name.c_str(), &entry.st, AT_SYMLINK_NOFOLLOW) != 0)
    return kErrorFileNotFound;
  if (S_ISLNK(entry.st.st_mode) && FollowLink(entry.parent, entry.name, entry, 0) != 0)
    return kErrorFileNotFound;
  if (!S_ISREG(entry.st.st_mode) && !S_ISDIR(entry.st.st_mode)) return kErrorFileNotFound;
  return 0;
}

std::string HostDrive::NewHostName(const std::string& dosName) const {
  return CreatedHostName(dosName, options_.upper);
}

std::string HostDrive::NamedHostName(const HostDir& dir, const std::string& dosName,
                                     const std::string& longName) {
  bool usable = !longName.empty() && longName.size() <= NAME_MAX && longName != "." &&
                longName != ".." && longName.find('/') == std::string::npos &&
                longName.find('\0') == std::string::npos;
  // A name that is itself another valid 8.3 name would show the entry under that name; one
  // that is none needs an alias, which only a name with a tail is looked up as.
  std::string plain = usable ? PlainShortName(longName) : std::string();
  bool reachable = !plain.empty() || dosName.find('~') != std::string::npos;
  struct stat st;
  if (!usable || (!plain.empty() && plain != dosName) || !reachable ||
      fstatat(dir.Fd(), longName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return NewHostName(dosName);
  if (plain.empty() && fstat(dir.Fd(), &st) == 0)
    memos_[DirKey{st.st_dev, st.st_ino}][longName] = dosName;
  return longName;
}

std::string HostDrive::HostPathOfDir(const HostDir& dir) const {
  std::string path = root_ == "/" ? "" : root_;
  for (const std::string& name : dir.host) path += "/" + name;
  return path.empty() ? "/" : path;
}

std::string HostDrive::HostPathIn(const HostDir& dir, const std::string& name) const {
  std::string path = HostPathOfDir(dir);
  if (path.back() != '/') path += '/';
  return path + name;
}

ssize_t HostDrive::ReadStored(const HostDir& dir, const std::string& name, const char* attribute,
                              char* value, size_t size) const {
  // Reading by descriptor and name spares the host a walk of the whole path per entry.
  static bool byDescriptor = true;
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

AliasHint HostDrive::AliasHintOf(const HostDir& dir, const std::string& name) {
  AliasHint hint;
  struct statx sx;
  if (statx(dir.Fd(), name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 &&
      (sx.stx_mask & STATX_BTIME)) {
    hint.bornSeconds = sx.stx_btime.tv_sec;
    hint.bornNanoseconds = sx.stx_btime.tv_nsec;
  }
  if (noXattrs_) return hint;
  char value[512];
  ssize_t length = ReadStored(dir, name, kAliasPinName, value, sizeof value);
  if (length > 0)
    hint.pinned = DecodeAliasPin(std::string_view(value, static_cast<size_t>(length)), name);
  return hint;
}

void HostDrive::PinAlias(int fd, const std::string& host, const std::string& dosName) {
  if (noXattrs_ || fd < 0) return;
  std::string pin = EncodeAliasPin(dosName, host);
  // Without the pin the entry keeps its alias by birth order alone: nothing to report.
  if (fsetxattr(fd, kAliasPinName, pin.data(), pin.size(), 0) != 0 && errno == ENOTSUP)
    noXattrs_ = true;
}

void HostDrive::PinSiblings(const HostDir& dir) {
  if (noXattrs_) return;
  // A directory walked to is known by its descriptor, which spares a call per removal.
  DirKey key;
  auto walked = std::find_if(resolved_.begin(), resolved_.end(),
                             [&](const auto& each) { return each.second.dir.fd == dir.fd; });
  struct stat st;
  if (walked != resolved_.end())
    key = walked->second.key;
  else if (fstat(dir.Fd(), &st) == 0)
    key = DirKey{st.st_dev, st.st_ino};
  else
    return;
  auto at = names_.find(key);
  if (at == names_.end() || at->second.pinned) return;
  DirectoryNames& names = at->second.names;
  const std::vector<std::string>& dosNames = DosNamesOf(dir, names, key);
  for (size_t i = 0; i < names.hosts().size(); ++i) {
    const std::string& host = names.hosts()[i];
    if (names.types()[i] == DT_LNK || !NeedsPin(host, dosNames[i]) ||
        AliasHintOf(dir, host).pinned == dosNames[i])
      continue;
    HostFd fd(openat(dir.Fd(), host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    PinAlias(fd.get(), host, dosNames[i]);
  }
  at->second.pinned = true;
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
                                  const struct stat& st, bool dotName) {
  uint8_t stored = 0;
  bool marked = false;
  if (!noXattrs_) {
    char value[256];
    ssize_t length = ReadStored(dir, name, kDosAttribName, value, sizeof value);
    if (length >= 0) marked = DecodeDosAttrib(value, static_cast<size_t>(length), stored);
    if (length < 0 && errno == ENOTSUP) noXattrs_ = true;
    if (marked && !(stored & kAttrArchive) && S_ISREG(st.st_mode) &&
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

int HostDrive::ListDirectory(const DrivePath& path, std::vector<DirEntry>& entries) {
  return List(path, nullptr, entries);
}

int HostDrive::ListWanted(const DrivePath& path, const NameFilter& wanted,
                          std::vector<DirEntry>& entries) {
  return List(path, &wanted, entries);
}

int HostDrive::List(const DrivePath& path, const NameFilter* wanted,
                    std::vector<DirEntry>& entries) {
  // Every listing walks the whole chain again: a walk checks each directory it enters once.
  HostDir dir;
  bool viaLink = false;
  std::string dosPath = DosPathKey(path, path.size());
  resolved_.erase(dosPath);
  std::vector<DirKey> pathIds;  // of the directories on the path, the listed one last
  struct stat at;               // of the listed directory once the loop ends
  OpenRoot(dir);
  for (size_t i = 0; i <= path.size(); ++i) {
    if (fstat(dir.Fd(), &at) != 0) return kErrorPathNotFound;
    pathIds.emplace_back(at.st_dev, at.st_ino);
    if (i < path.size() && Enter(dir, path[i], viaLink) != 0) return kErrorPathNotFound;
  }
  DirKey key;
  DirectoryNames* listed = NamesOf(dir, key);
  if (!listed) return kErrorPathNotFound;
  if (!viaLink) Remember(dosPath, dir, key);
  const std::vector<std::string>& hosts = listed->hosts();
  const std::vector<unsigned char>& types = listed->types();
  const std::vector<std::string>& names = DosNamesOf(dir, *listed, key);
  entries.clear();
  entries.reserve(hosts.size() + 2);
  if (!path.empty()) {
    DirEntry dot{".", kAttrDirectory, 0, 0, 0, {}};
    DosStampFromTime(at.st_mtime, dot.date, dot.time);
    entries.push_back(dot);
    dot.name = "..";
    entries.push_back(dot);
  }
  size_t first = entries.size();
  for (size_t i = 0; i < hosts.size(); ++i) {
    // A plain file's name alone decides whether it is wanted: it is then never examined.
    bool unwanted = wanted && !(*wanted)(names[i].c_str());
    if (unwanted && types[i] == DT_REG) continue;
    struct stat st;
    if (fstatat(dir.Fd(), hosts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    HostEntry link;
    if (S_ISLNK(st.st_mode)) {
      if (FollowLink(dir, hosts[i], link, 0) != 0) continue;
      st = link.st;
      // A link to the listed directory or to one above it on its DOS path (`A -> .`,
      // `UP -> ..`) would make every walk of the tree endless: it is not listed, though it
      // can still be named.
      DirKey target{st.st_dev, st.st_ino};
      if (S_ISDIR(st.st_mode) && std::find(pathIds.begin(), pathIds.end(), target) != pathIds.end())
        continue;
    }
    if (!S_ISDIR(st.st_mode) && (unwanted || !S_ISREG(st.st_mode))) continue;
    DirEntry entry;
    bool dotName = hosts[i][0] == '.';
    entry.attribute = link.isLink ? ReadAttributes(link.targetDir, link.target, st, dotName)
                                  : ReadAttributes(dir, hosts[i], st, dotName);
    entry.name = names[i];
    entry.longName = HostLongName(hosts[i], entry.name);
    DosStampFromTime(st.st_mtime, entry.date, entry.time);
    entry.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin() + static_cast<ptrdiff_t>(first), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return 0;
}

int HostDrive::Lookup(const DrivePath& path, DirEntry& entry) {
  HostEntry found;
  if (int error = Locate(path, found)) return error;
  entry.name = path.back();
  entry.longName = HostLongName(found.name, entry.name);
  entry.attribute = EntryAttributes(found);
  DosStampFromTime(found.st.st_mtime, entry.date, entry.time);
  entry.size = S_ISREG(found.st.st_mode) ? static_cast<uint64_t>(found.st.st_size) : 0;
  return 0;
}

int HostDrive::LongName(const DrivePath& path, std::string& longName) {
  if (path.empty()) return kErrorFileNotFound;
  HostDir dir;
  DirKey key;
  std::string host;
  // The names as last known, as the file would be opened by; checked where they hold no entry.
  CachedNames* names = Resolve(path, path.size() - 1, dir, key, Check::kNone);
  if (!names || FindIn(dir, names->names, key, path.back(), host) != 0) {
    names = Resolve(path, path.size() - 1, dir, key);
    if (!names) return kErrorPathNotFound;
    if (int error = FindIn(dir, names->names, key, path.back(), host)) return error;
  }
  longName = HostLongName(host, path.back());
  return 0;
}

int HostDrive::FindLongName(const DrivePath& dir, const std::string& longName,
                            std::string& dosName) {
  HostDir at;
  DirKey key;
  CachedNames* names = Resolve(dir, dir.size(), at, key);
  if (!names) return kErrorPathNotFound;
  long index = names->names.IndexOf(longName);
  if (index < 0) return kErrorFileNotFound;
  dosName = DosNamesOf(at, names->names, key)[static_cast<size_t>(index)];
  // Only what a listing shows is an entry: a file or a directory.
  DrivePath path = dir;
  path.push_back(dosName);
  HostEntry entry;
  return Locate(path, entry) == 0 ? 0 : kErrorFileNotFound;
}

int HostDrive::Open(const DrivePath& path, Access access, std::unique_ptr<DriveFile>& file) {
  if (path.empty()) return kErrorFileNotFound;
  HostDir dir;
  DirKey key;
  // The names as last known: a name that no longer leads to a file is looked up again below.
  CachedNames* names = Resolve(path, path.size() - 1, dir, key, Check::kNone);
  std::string name;
  if (!names || FindIn(dir, names->names, key, path.back(), name) != 0)
    return OpenExisting(path, access, file);
  bool writing = access != Access::kRead;
  int flags = access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_WRONLY : O_RDWR;
  // Not blocking: whatever stands under the name now is only examined, never waited on.
  HostFd fd = OpenBeneath(dir, name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  struct stat st;
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return OpenExisting(path, access, file);
  if (writing && !(st.st_mode & S_IWUSR)) return kErrorAccessDenied;
  file = std::make_unique<HostFile>(std::move(fd), static_cast<uint64_t>(st.st_size));
  return 0;
}

// A file reached through a link, or a name that is no plain file: examined step by step.
int HostDrive::OpenExisting(const DrivePath& path, Access access,
                            std::unique_ptr<DriveFile>& file) {
  HostEntry entry;
  if (int error = Locate(path, entry)) return error;
  if (S_ISDIR(entry.st.st_mode)) return kErrorAccessDenied;
  bool writing = access != Access::kRead;
  if (writing && !(entry.st.st_mode & S_IWUSR)) return kErrorAccessDenied;
  int flags = access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_WRONLY : O_RDWR;
  HostFd fd(openat(entry.TargetFd(), entry.TargetName().c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return kErrorAccessDenied;
  file = std::make_unique<HostFile>(std::move(fd), static_cast<uint64_t>(entry.st.st_size));
  return 0;
}

int HostDrive::Create(const DrivePath& path, uint8_t attribute, bool mustBeNew,
                      std::unique_ptr<DriveFile>& file) {
  return CreateNamed(path, {}, attribute, mustBeNew, file);
}

int HostDrive::CreateNamed(const DrivePath& path, const std::string& longName, uint8_t attribute,
                           bool mustBeNew, std::unique_ptr<DriveFile>& file) {
  if (path.empty()) return kErrorAccessDenied;
  attribute |= kAttrArchive;
  mode_t mode = (attribute & kAttrReadOnly) ? 0444 : 0666;
  // A file that stores nothing but A (or R, the mode) needs no attribute written or read.
  bool plain = !(attribute & (kAttrSystem | kAttrHidden));
  HostDir parent;
  DirKey key;
  // The names as last known: a name created since is found by the exclusive create.
  CachedNames* names = Resolve(path, path.size() - 1, parent, key, Check::kNone);
  std::string existing;
  if (names && plain &&
      FindIn(parent, names->names, key, path.back(), existing) == kErrorFileNotFound) {
    std::string name = NamedHostName(parent, path.back(), longName);
    HostFd fd = OpenBeneath(parent, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd.valid()) {
      if (NeedsPin(name, path.back())) PinAlias(fd.get(), name, path.back());
      NoteChange(parent, name, DT_REG, "", KnownDosName(name, path.back(), longName));
      file = std::make_unique<HostFile>(std::move(fd), 0, true);
      return 0;
    }
  }
  HostEntry entry;
  int error = Locate(path, entry);
  if (error == kErrorPathNotFound) return error;
  if (error == 0) {
    if (mustBeNew) return kErrorFileExists;
    if (S_ISDIR(entry.st.st_mode) || !(entry.st.st_mode & S_IWUSR)) return kErrorAccessDenied;
    // The existing file keeps its host name; it is cut only once its attributes are stored.
    HostFd fd(
        openat(entry.TargetFd(), entry.TargetName().c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return kErrorAccessDenied;
    if (int stored = StoreAttributes(fd.get(), false, attribute)) return stored;
    if (NeedsPin(entry.name, path.back())) PinAlias(fd.get(), entry.name, path.back());
    if (ftruncate(fd.get(), 0) != 0) return kErrorAccessDenied;
    if ((attribute & kAttrReadOnly) && fchmod(fd.get(), entry.st.st_mode & 07555) != 0)
      return kErrorAccessDenied;
    file = std::make_unique<HostFile>(std::move(fd), 0);
    return 0;
  }
  // Not found: Locate has left the parent open.
  const HostDir& dir = entry.parent;
  std::string name = NamedHostName(dir, path.back(), longName);
  HostFd fd(
      openat(dir.Fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.valid()) return CreationError(errno);
  // A new file holds no stored attribute, which is what A alone (or with R, the mode) needs.
  if (int stored = plain ? 0 : StoreAttributes(fd.get(), false, attribute)) {
    unlinkat(dir.Fd(), name.c_str(), 0);
    return stored;
  }
  if (NeedsPin(name, path.back())) PinAlias(fd.get(), name, path.back());
  NoteChange(dir, name, DT_REG, "", KnownDosName(name, path.back(), longName));
  file = std::make_unique<HostFile>(std::move(fd), 0, plain);
  return 0;
}

int HostDrive::Delete(const DrivePath& path) {
  HostEntry entry;
  // The names as last known lead to the file; only where they no longer do (or never did) are
  // they checked against the directory's stamp first.
  if (Locate(path, entry, Check::kPlace) != 0) {
    entry = HostEntry();
    if (int error = Locate(path, entry)) return error;
  }
  if (S_ISDIR(entry.st.st_mode) || !(entry.st.st_mode & S_IWUSR)) return kErrorAccessDenied;
  PinSiblings(entry.parent);
  if (unlinkat(entry.parent.Fd(), entry.name.c_str(), 0) != 0) return kErrorAccessDenied;
  NoteRemoved(entry.parent, entry.name);
  return 0;
}

int HostDrive::Rename(const DrivePath& from, const DrivePath& to) {
  HostEntry entry;
  if (int error = Locate(from, entry)) return error;
  if (to.empty()) return kErrorAccessDenied;
  HostDir toDir;
  DirKey toKey;
  if (!Resolve(to, to.size() - 1, toDir, toKey)) return kErrorPathNotFound;
  struct stat fromDir, intoDir;
  if (fstat(entry.parent.Fd(), &fromDir) != 0 || fstat(toDir.Fd(), &intoDir) != 0)
    return kErrorPathNotFound;
  bool sameParent = fromDir.st_dev == intoDir.st_dev && fromDir.st_ino == intoDir.st_ino;
  std::string existing;
  if (FindHostName(toDir, to.back(), existing) == 0)
    return sameParent && existing == entry.name ? 0 : kErrorFileExists;
  bool directory = S_ISDIR(entry.st.st_mode);
  if (options_.dosrename && directory && !sameParent) return kErrorAccessDenied;
  // A name that stays the same keeps its host spelling (and a long host name its alias); so
  // does a long host name moved to another directory under an alias made from it.
  bool sameName =
      to.back() == from.back() || (!sameParent && !HostLongName(entry.name, from.back()).empty() &&
                                   IsAliasOf(to.back(), entry.name));
  std::string name = sameName ? entry.name : NewHostName(to.back());
  PinSiblings(entry.parent);
  int done =
      renameat2(entry.parent.Fd(), entry.name.c_str(), toDir.Fd(), name.c_str(), RENAME_NOREPLACE);
  if (done != 0 && (errno == EINVAL || errno == ENOSYS) && !directory) {
    done = linkat(entry.parent.Fd(), entry.name.c_str(), toDir.Fd(), name.c_str(), 0);
    if (done == 0) unlinkat(entry.parent.Fd(), entry.name.c_str(), 0);
  }
  if (done != 0) return errno == EEXIST ? kErrorFileExists : CreationError(errno);
  // The paths walked to through a moved directory lead elsewhere now.
  if (directory) resolved_.clear();
  unsigned char type = entry.isLink ? DT_LNK : directory ? DT_DIR : DT_REG;
  if (sameParent) {
    NoteChange(toDir, name, type, entry.name);
  } else {
    NoteChange(entry.parent, "", 0, entry.name);
    NoteChange(toDir, name, type, "");
  }
  if (sameName && NeedsPin(name, to.back())) {
    memos_[std::make_pair(intoDir.st_dev, intoDir.st_ino)][name] = to.back();
    int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (directory ? O_DIRECTORY : 0);
    HostFd moved(entry.isLink ? -1 : openat(toDir.Fd(), name.c_str(), flags));
    PinAlias(moved.get(), name, to.back());
  }
  return 0;
}

int HostDrive::MakeDirectory(const DrivePath& path) {
  return MakeDirectoryNamed(path, {});
}

int HostDrive::MakeDirectoryNamed(const DrivePath& path, const std::string& longName) {
  if (path.empty()) return kErrorAccessDenied;
  HostDir dir;
  DirKey key;
  CachedNames* names = Resolve(path, path.size() - 1, dir, key);
  if (!names) return kErrorPathNotFound;
  std::string existing;
  if (FindIn(dir, names->names, key, path.back(), existing) == 0) return kErrorFileExists;
  std::string name = NamedHostName(dir, path.back(), longName);
  if (mkdirat(dir.Fd(), name.c_str(), 0777) != 0) return CreationError(errno);
  if (NeedsPin(name, path.back())) {
    HostFd made(openat(dir.Fd(), name.c_str(), kDirFlags));
    PinAlias(made.get(), name, path.back());
  }
  NoteChange(dir, name, DT_DIR, "", KnownDosName(name, path.back(), longName));
  return 0;
}

int HostDrive::RemoveDirectory(const DrivePath& path) {
  HostEntry entry;
  if (int error = Locate(path, entry))
    return error == kErrorFileNotFound ? kErrorPathNotFound : error;
  if (!S_ISDIR(entry.st.st_mode)) return kErrorPathNotFound;
  if (entry.isLink || (EntryAttributes(entry) & kAttrReadOnly)) return kErrorAccessDenied;
  PinSiblings(entry.parent);
  if (unlinkat(entry.parent.Fd(), entry.name.c_str(), AT_REMOVEDIR) == 0) {
    names_.erase(DirKey{entry.st.st_dev, entry.st.st_ino});
    resolved_.clear();
    NoteChange(entry.parent, "", 0, entry.name);
    return 0;
  }
  return errno == ENOTEMPTY || errno == EEXIST ? kErrorDirectoryNotEmpty : kErrorAccessDenied;
}

int HostDrive::GetAttributes(const DrivePath& path, uint8_t& attribute) {
  HostEntry entry;
  if (int error = Locate(path, entry)) return error;
  attribute = EntryAttributes(entry);
  return 0;
}

int HostDrive::SetAttributes(const DrivePath& path, uint8_t attribute) {
  HostEntry entry;
  if (int error = Locate(path, entry)) return error;
  bool directory = S_ISDIR(entry.st.st_mode);
  int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (directory ? O_DIRECTORY : 0);
  HostFd fd(openat(entry.TargetFd(), entry.TargetName().c_str(), flags));
  if (!fd.valid()) return kErrorAccessDenied;
  if (int error = StoreAttributes(fd.get(), directory, attribute)) return error;
  if (directory) return 0;
  mode_t mode = entry.st.st_mode & 07777;
  mode_t wanted = (attribute & kAttrReadOnly) ? mode & ~mode_t{0222} : mode | S_IWUSR;
  if (wanted != mode && fchmod(fd.get(), wanted) != 0) return kErrorAccessDenied;
  return 0;
}

int HostDrive::FreeSpace(DiskSpace& space) {
  struct statvfs vfs;
  if (fstatvfs(rootFd_->get(), &vfs) != 0) return kErrorGeneralFailure;
  uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  bool sectors = unit >= 512 && unit % 512 == 0;
  space.bytesPerSector = sectors ? 512 : static_cast<uint32_t>(unit);
  space.sectorsPerCluster = sectors ? static_cast<uint32_t>(unit / 512) : 1;
  space.freeClusters = vfs.f_bavail;
  space.totalClusters = vfs.f_blocks;
  return 0;
}

int HostDrive::Flush() {
  names_.clear();
  cachedNameCount_ = 0;
  kept_.clear();
  resolved_.clear();
  return 0;
}

int HostDrive::Identity(const DrivePath& path, FileIdentity& id) {
  struct stat st;
  if (path.empty()) {
    if (fstat(rootFd_->get(), &st) != 0) return kErrorPathNotFound;
  } else {
    HostEntry entry;
    if (int error = Locate(path, entry)) return error;
    st = entry.st;
  }
  id = FileIdentity{};
  id.device = st.st_dev;
  id.inode = st.st_ino;
  return 0;
}

int HostDrive::HostPathOf(const DrivePath& path, std::string& hostPath) {
  if (path.empty()) {
    hostPath = root_;
    return 0;
  }
  HostDir dir;
  bool viaLink = false;
  if (OpenDirectory(path, path.size() - 1, dir, viaLink) != 0) return kErrorPathNotFound;
  std::string name;
  if (FindHostName(dir, path.back(), name) != 0) name = NewHostName(path.back());
  hostPath = HostPathIn(dir, name);
  return 0;
}

int HostDrive::DosPathOf(const std::string& relative, DrivePath& path) {
  path.clear();
  HostDir dir;
  OpenRoot(dir);
  bool present = true;
  for (const std::string& component : SplitHostPath(relative)) {
    std::string dosName;
    DirKey key;
    DirectoryNames* names = present ? NamesOf(dir, key) : nullptr;
    if (names) {
      const std::vector<std::string>& hosts = names->hosts();
      auto at = std::find(hosts.begin(), hosts.end(), component);
      if (at != hosts.end())
        dosName = DosNamesOf(dir, *names, key)[static_cast<size_t>(at - hosts.begin())];
    }
    present = !dosName.empty() && Descend(dir, component, 0) == 0;
    if (dosName.empty()) dosName = PlainShortName(component);
    if (dosName.empty()) return kErrorPathNotFound;
    path.push_back(dosName);
  }
  return 0;
}

}  // namespace dos
