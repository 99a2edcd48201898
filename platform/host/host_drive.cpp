#include "platform/host/host_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string_view>

#include "platform/host/dos_attrib_xattr.h"
#include "platform/host/host_behind_writers.h"
#include "platform/host/host_drive_parts.h"
#include "platform/host/host_file.h"
#include "platform/host/host_read_ahead.h"
#include "platform/services/dos_error.h"
#include "platform/services/dos_name.h"
#include "platform/services/dos_time.h"

namespace dos {

namespace {

int CreationError(int error) {
  if (error == EROFS) return kErrorWriteProtect;
  return DosErrorFromErrno(error, kErrorAccessDenied);
}

// The DOS name that the new host name `name` (standing for `plain` by itself, or "") is known
// to take: `dosName` where the name is that 8.3 name or the long name that NamedHostName kept
// an alias for; else "" (a fresh mapping decides).
std::string KnownDosName(const std::string& name, const std::string& plain,
                         const std::string& dosName, const std::string& longName) {
  return name == longName || plain == dosName ? dosName : std::string();
}

}  // namespace

HostDrive::HostDrive(std::string root, HostFd rootFd, const DriveOptions& options)
    : given_(std::move(root)),
      rootFd_(std::make_shared<const HostFd>(std::move(rootFd))),
      options_(options) {}

// The root's real path is worked out when first asked for (a run that names no host path
// never does): from the descriptor where the host shows it, else from the path given.
const std::string& HostDrive::RootPath() const {
  if (!root_.empty()) return root_;
  char real[PATH_MAX];
  std::string self = "/proc/self/fd/" + std::to_string(rootFd_->get());
  ssize_t length = readlink(self.c_str(), real, sizeof real - 1);
  std::string_view shown(real, length > 0 ? static_cast<size_t>(length) : 0);
  if (shown.starts_with('/') && !shown.ends_with(" (deleted)")) {
    root_ = shown;
  } else {
    root_ = realpath(given_.c_str(), real) ? real : given_;
  }
  return root_;
}

std::unique_ptr<HostDrive> HostDrive::Open(const std::string& root, const DriveOptions& options,
                                           std::string& problem) {
  HostFd fd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) return std::unique_ptr<HostDrive>(new HostDrive(root, std::move(fd), options));
  char real[PATH_MAX];
  problem = root + (realpath(root.c_str(), real) ? ": not a directory that can be opened"
                                                 : ": no such directory");
  return nullptr;
}

HostDrive::~HostDrive() = default;

int HostDrive::ListDirectory(const DrivePath& path, std::vector<DirEntry>& entries) {
  return List(path, nullptr, kEveryField, entries);
}

int HostDrive::ListWanted(const DrivePath& path, const NameFilter& wanted, uint8_t fields,
                          std::vector<DirEntry>& entries) {
  return List(path, &wanted, fields, entries);
}

int HostDrive::List(const DrivePath& path, const NameFilter* wanted, uint8_t fields,
                    std::vector<DirEntry>& entries) {
  // Every listing walks the whole chain again: a walk checks each directory it enters once.
  HostDir dir;
  bool viaLink = false;
  std::string dosPath = DosPathKey(path, path.size());
  resolved_.erase(dosPath);
  std::vector<DirKey> pathIds;  // of the directories on the path, the listed one last
  struct stat at;               // of the listed directory once the loop ends
  OpenRoot(dir);
  bool known = false;  // `at` is already the stat of `dir`, taken as it was entered
  for (size_t i = 0; i <= path.size(); ++i) {
    if (!known && fstat(dir.Fd(), &at) != 0) return kErrorPathNotFound;
    pathIds.emplace_back(at.st_dev, at.st_ino);
    if (i == path.size()) break;
    struct stat entered = {};
    if (Enter(dir, path[i], viaLink, &at, &entered) != 0) return kErrorPathNotFound;
    known = entered.st_nlink != 0;
    if (known) at = entered;
  }
  DirKey key;
  CachedNames* cached = CachedWith(dir, at, key);
  if (!cached) return kErrorPathNotFound;
  DirectoryNames* listed = &cached->names;
  if (!viaLink) Remember(dosPath, dir, key);
  placed_ = viaLink ? std::string() : dosPath;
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
  // What the directory tells of a plain file or a subdirectory serves where no field of the
  // inode is asked for.
  constexpr uint8_t kExamined = kFieldSize | kFieldStamp | kFieldReadOnly | kFieldArchive;
  uint8_t ofDirectories = (fields & kFieldOfDirectories) ? fields : 0;
  // A plain file's name alone decides whether it is wanted: it is then never examined. The
  // others go out in the order of their DOS names, put in order before entries are made.
  struct Candidate {
    NameOrder order;
    uint32_t index;
    bool unwanted;
  };
  std::vector<Candidate> candidates;
  for (uint32_t i = 0; i < hosts.size(); ++i) {
    bool unwanted = wanted && !(*wanted)(names[i].c_str());
    if (!unwanted || types[i] != DT_REG) candidates.push_back({NameOrderOf(names[i]), i, unwanted});
  }
  std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
    return a.order != b.order ? a.order < b.order : names[a.index] < names[b.index];
  });
  // The entries whose inodes are examined, looked at ahead in parallel where readers are at
  // hand; what each look found is used just as the look made here would be.
  auto examinedAs = [&](uint32_t i) { return types[i] == DT_DIR ? ofDirectories : fields; };
  std::vector<uint32_t> examined;
  for (const Candidate& candidate : candidates) {
    uint32_t i = candidate.index;
    if ((examinedAs(i) & kExamined) || (types[i] != DT_REG && types[i] != DT_DIR))
      examined.push_back(i);
  }
  std::vector<Looked> looked = LookAhead(dir, hosts, examined, [&](uint32_t i) {
    return !noXattrs_ && (types[i] == DT_REG || types[i] == DT_DIR) &&
           (examinedAs(i) & (kFieldHiddenSystem | kFieldArchive));
  });
  auto statOf = [&](uint32_t i, struct stat& st) {
    if (looked.empty() || !looked[i].looked)
      return fstatat(dir.Fd(), hosts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW);
    st = looked[i].st;
    return looked[i].statResult;
  };
  for (auto [order, i, unwanted] : candidates) {
    struct stat st = {};
    uint8_t asked = types[i] == DT_DIR ? ofDirectories : fields;
    if (!(asked & kExamined) && (types[i] == DT_REG || types[i] == DT_DIR)) {
      st.st_mode = types[i] == DT_REG ? S_IFREG | S_IWUSR : S_IFDIR;
    } else if (statOf(i, st) != 0) {
      continue;
    } else if (S_ISREG(st.st_mode)) {
      listed->NoteMode(i, st.st_mode);
    }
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
    asked = S_ISDIR(st.st_mode) ? ofDirectories : fields;
    const Stored* known = !looked.empty() && looked[i].storedRead ? &looked[i].stored : nullptr;
    entry.attribute = link.isLink ? ReadAttributes(link.targetDir, link.target, st, dotName, asked)
                                  : ReadAttributes(dir, hosts[i], st, dotName, asked, known);
    entry.name = names[i];
    entry.longName = HostLongName(hosts[i], entry.name);
    DosStampFromTime(st.st_mtime, entry.date, entry.time);
    entry.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    entries.push_back(std::move(entry));
  }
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
  if (access != Access::kRead) DropReadAhead();
  if (path.empty()) return kErrorFileNotFound;
  HostDir dir;
  DirKey key;
  // The names as last known: a name that no longer leads to a file is looked up again below.
  CachedNames* names = Resolve(path, path.size() - 1, dir, key, Check::kNone);
  std::string name;
  unsigned char type = DT_UNKNOWN;
  if (!names || FindIn(dir, names->names, key, path.back(), name, &type) != 0)
    return OpenExisting(path, access, file);
  bool writing = access != Access::kRead;
  if (!writing && type == DT_REG && TakeReadAhead(dir, name, file)) return 0;
  int flags = access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_WRONLY : O_RDWR;
  // Not blocking: whatever stands under the name now is only examined, never waited on.
  HostFd fd = OpenBeneath(dir, name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  // A plain file as the directory was read is only read: the reads find its end, and its size
  // and kind are asked for only where they are needed (HostFile).
  if (fd.valid() && !writing && type == DT_REG) {
    file = std::make_unique<HostFile>(std::move(fd), HostFile::kSizeUnknown);
    return 0;
  }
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

void HostDrive::NoteNewFile(const HostDir& dir, int fd, const std::string& name,
                            const std::string& dosName, const std::string& longName) {
  std::string plainName = PlainShortName(name);
  if (PlainNeedsPin(plainName, dosName)) PinAlias(fd, name, dosName);
  NoteChange(dir, name, DT_REG, "", KnownDosName(name, plainName, dosName, longName));
}

int HostDrive::CreateNamed(const DrivePath& path, const std::string& longName, uint8_t attribute,
                           bool mustBeNew, std::unique_ptr<DriveFile>& file) {
  DropReadAhead();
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
      NoteNewFile(parent, fd.get(), name, path.back(), longName);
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
  NoteNewFile(dir, fd.get(), name, path.back(), longName);
  file = std::make_unique<HostFile>(std::move(fd), 0, plain);
  return 0;
}

bool HostDrive::LocateListed(const DrivePath& path, HostEntry& entry) {
  DirKey key;
  CachedNames* names = Resolve(path, path.size() - 1, entry.parent, key, Check::kPlace);
  if (!names) return false;
  mode_t mode = names->names.TakeMode(path.back());
  if (mode == 0) return false;
  entry.name = *names->names.FindPlain(path.back());
  entry.st.st_mode = mode;
  return true;
}

int HostDrive::Delete(const DrivePath& path) {
  DropReadAhead();
  HostEntry entry;
  // The names as last known lead to the file, as the listing found it or examined now; only
  // where they no longer do (or never did) are they checked against the directory's stamp.
  if (!LocateListed(path, entry) && Locate(path, entry, Check::kPlace) != 0) {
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
  DropReadAhead();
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
  DropReadAhead();
  if (path.empty()) return kErrorAccessDenied;
  HostDir dir;
  DirKey key;
  CachedNames* names = Resolve(path, path.size() - 1, dir, key);
  if (!names) return kErrorPathNotFound;
  std::string existing;
  if (FindIn(dir, names->names, key, path.back(), existing) == 0) return kErrorFileExists;
  std::string name = NamedHostName(dir, path.back(), longName);
  if (mkdirat(dir.Fd(), name.c_str(), 0777) != 0) return CreationError(errno);
  std::string plainName = PlainShortName(name);
  if (PlainNeedsPin(plainName, path.back())) {
    HostFd made(openat(dir.Fd(), name.c_str(), kDirFlags));
    PinAlias(made.get(), name, path.back());
  }
  NoteChange(dir, name, DT_DIR, "", KnownDosName(name, plainName, path.back(), longName));
  return 0;
}

int HostDrive::RemoveDirectory(const DrivePath& path) {
  DropReadAhead();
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

int HostDrive::Reset() {
  DropReadAhead();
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
    hostPath = RootPath();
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
