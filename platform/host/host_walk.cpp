// Walking beneath the drive's root: directory descriptors, links followed by hand, the
// one-call open beneath the root.

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/host/host_drive.h"
#include "platform/host/host_drive_parts.h"
#include "platform/services/dos_error.h"

namespace dos {

namespace {

// Bounds how deeply links may nest, not how many a path may pass. Depths 0 to 16 are followed and
// 17 is refused, which ends a loop of links pointing at each other.
constexpr int kMaxLinks = 16;

}  // namespace

// Drops empty parts and "." but keeps "..", which FollowLink must resolve itself: "/a//./b/../c"
// gives a, b, .., c.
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

HostFd& HostFd::operator=(HostFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    // Leaving -1 behind gives the descriptor a single owner; otherwise both destructors would
    // close it.
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

HostFd::~HostFd() {
  if (fd_ >= 0) close(fd_);
}

void HostDrive::OpenRoot(HostDir& dir) const {
  dir.fd = rootFd_;
  dir.host.clear();
}

int HostDrive::OpenReal(const std::vector<std::string>& host, HostDir& dir) const {
  // Copied first because OpenRoot clears `dir.host`, which `host` may refer to. When a component
  // fails to open, `dir` is left partway down with an empty `host`, so it must not be used after
  // an error.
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
  // A failure leaves `dir` untouched, which Descend relies on when it tries the same name again as
  // a link.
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
  // The directory is reopened by its target's path, so `dir.host` records the real names and not
  // the link's. An empty target stands for the root, whose list of names is empty too.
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
  // readlinkat cuts a long target without an error, so a completely filled buffer may be
  // incomplete and is refused.
  if (length <= 0 || length == static_cast<ssize_t>(sizeof text)) return kErrorPathNotFound;
  std::string_view target(text, static_cast<size_t>(length));
  // A relative target starts from the directory that holds the link.
  std::vector<std::string> start = from.host;
  if (target.front() == '/') {
    start.clear();
    const std::string& root = RootPath();
    if (root != "/") {
      if (target.substr(0, root.size()) != root) return kErrorPathNotFound;
      // The prefix must end at a component: beneath a root of /srv/x, the target /srv/x/a
      // continues as /a, while /srv/xy is refused although it begins with the same characters.
      if (target.size() > root.size() && target[root.size()] != '/') return kErrorPathNotFound;
      target.remove_prefix(root.size());
    }
  }
  std::vector<std::string> parts = SplitHostPath(target);
  HostDir dir;
  if (OpenReal(start, dir) != 0) return kErrorPathNotFound;
  // A final name is examined instead of entered, since it may be a plain file. For "a/../b" the
  // loop handles a and "..", and b is left over.
  bool endsInName = !parts.empty() && parts.back() != "..";
  for (size_t i = 0; i + (endsInName ? 1 : 0) < parts.size(); ++i) {
    if (parts[i] != "..") {
      if (Descend(dir, parts[i], depth + 1) != 0) return kErrorPathNotFound;
      continue;
    }
    if (dir.host.empty()) return kErrorPathNotFound;
    // Going up reopens the shorter path from the root. As `dir.host` holds real names, ".." after
    // a link leads to the parent of the link's target, not of the link.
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
  // The target is itself a link, so it is resolved from its own directory. `entry` is filled in
  // only at the end of the chain, and its `parent` and `name` keep describing the first link.
  if (S_ISLNK(st.st_mode)) return FollowLink(dir, last, entry, depth + 1);
  entry.isLink = true;
  entry.targetDir = std::move(dir);
  entry.target = last;
  entry.st = st;
  return 0;
}

int HostDrive::OpenDirectory(const DrivePath& path, size_t count, HostDir& dir, bool& viaLink,
                             struct stat* entered) {
  OpenRoot(dir);
  viaLink = false;
  for (size_t i = 0; i < count; ++i) {
    // Cleared for each component, so that a stat left by an earlier directory is not taken for
    // that of the last one.
    if (entered) *entered = {};
    if (Enter(dir, path[i], viaLink, nullptr, entered) != 0) return kErrorPathNotFound;
  }
  return 0;
}

int HostDrive::StatAtPath(const HostDir& dir, struct stat& st) const {
  // The root has no name to look up, so its descriptor is examined. Other directories are looked
  // up by path again, which shows what bears the name now, even if the directory held open has
  // since been moved.
  if (dir.host.empty()) return fstat(rootFd_->get(), &st);
  std::string relative;
  for (const std::string& part : dir.host) relative += (relative.empty() ? "" : "/") + part;
  return fstatat(rootFd_->get(), relative.c_str(), &st, AT_SYMLINK_NOFOLLOW);
}

long OpenAtRoot(int root, const std::string& relative, int flags, mode_t mode) {
  struct open_how how = {};
  how.flags = static_cast<uint64_t>(flags);
  // openat2 rejects a nonzero mode when no file is to be created, where open would ignore it.
  how.mode = (flags & O_CREAT) ? mode : 0;
  // The kernel refuses a path that leaves the root or passes through any symbolic link, so callers
  // must give real names, as HostDir keeps them.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
}

HostFd HostDrive::OpenBeneath(const HostDir& dir, const std::string& name, int flags,
                              mode_t mode) const {
  static bool available = true;
  if (!available) return HostFd();
  long fd = OpenAtRoot(rootFd_->get(), PathBeneath(dir, name), flags, mode);
  // A kernel without openat2 is asked once; from then on every drive in the process gets an
  // invalid descriptor straight away. Other failures also return an invalid one but leave the call
  // in use.
  if (fd < 0 && errno == ENOSYS) available = false;
  return HostFd(fd < 0 ? -1 : static_cast<int>(fd));
}

int HostDrive::Locate(const DrivePath& path, HostEntry& entry, Check check) {
  if (path.empty()) return kErrorFileNotFound;
  DirKey key;
  CachedNames* names = Resolve(path, path.size() - 1, entry.parent, key, check);
  // A failure on the way to the parent is a path error, while a last component that is missing, or
  // a link that leads nowhere, is reported as file not found.
  if (!names) return kErrorPathNotFound;
  if (int error = FindIn(entry.parent, names->names, key, path.back(), entry.name)) return error;
  // Examined afresh, before a change that may follow: what a listing kept of it is let go.
  (void)names->names.TakeMode(path.back());
  if (fstatat(entry.parent.Fd(), entry.name.c_str(), &entry.st, AT_SYMLINK_NOFOLLOW) != 0)
    return kErrorFileNotFound;
  if (S_ISLNK(entry.st.st_mode) && FollowLink(entry.parent, entry.name, entry, 0) != 0)
    return kErrorFileNotFound;
  // After a link was followed, `st` describes its target, so this tests what the link leads to.
  // Devices, sockets and pipes count as not found.
  if (!S_ISREG(entry.st.st_mode) && !S_ISDIR(entry.st.st_mode)) return kErrorFileNotFound;
  return 0;
}

// The result has no leading slash, because an absolute path would be refused beneath the root: a
// and b with the name c give "a/b/c", and the root itself gives "c".
std::string HostDrive::PathBeneath(const HostDir& dir, const std::string& name) {
  std::string relative;
  for (const std::string& part : dir.host) relative.append(part).push_back('/');
  return relative += name;
}

std::string HostDrive::HostPathOfDir(const HostDir& dir) const {
  // A root of "/" is treated as empty so that its children read "/a" and not "//a"; the slash is
  // put back when no names follow.
  std::string path = RootPath() == "/" ? "" : RootPath();
  for (const std::string& name : dir.host) path += "/" + name;
  return path.empty() ? "/" : path;
}

std::string HostDrive::HostPathIn(const HostDir& dir, const std::string& name) const {
  std::string path = HostPathOfDir(dir);
  if (path.back() != '/') path += '/';
  return path + name;
}

}  // namespace dos
