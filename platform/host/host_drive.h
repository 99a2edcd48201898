#pragma once

// Drives rooted in a host directory. The host's names are seen through host_names.h, the
// DOS attributes through the owner write bit, user.DOSATTRIB and the archive record
// (dos_attrib_xattr.h), dates through the modification time. No DOS path reaches outside the
// root: every lookup goes component by component from a descriptor of the root, never through
// `..`, and a symbolic link is followed only where its target lies inside the root; a link
// back to a directory on the listed path is not listed. The descriptors of recently entered
// subdirectories are kept for as long as their parents' names vouch for them.
// A directory whose whole chain was walked and checked (as every listing does) is found
// again by its DOS path while its own stamp says its names are current; a file in it is then
// opened or created from the root in one call that the kernel keeps beneath the root and off
// every link (openat2), so that a change anywhere on the way is still seen.

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/host/host_dir_names.h"
#include "platform/host/host_names.h"
#include "platform/services/drive.h"

namespace dos {

class BehindWriters;
struct BehindFile;
class HostReadAhead;

/// An owned file descriptor.
class HostFd {
 public:
  HostFd() = default;
  explicit HostFd(int fd) : fd_(fd) {}
  HostFd(HostFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HostFd& operator=(HostFd&& other) noexcept;
  ~HostFd();
  /// The descriptor, -1 when there is none.
  int get() const { return fd_; }
  /// Gives the descriptor up to the caller, who closes it.
  int release() { return std::exchange(fd_, -1); }
  /// True when a descriptor is held.
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

/// A directory descriptor that the drive may keep for later lookups while a caller uses it.
using SharedFd = std::shared_ptr<const HostFd>;

/// A directory inside a host drive: its descriptor and its real host components from the
/// drive's root (no link among them).
struct HostDir {
  SharedFd fd;
  std::vector<std::string> host;
  /// The descriptor, -1 when none is open.
  int Fd() const { return fd ? fd->get() : -1; }
};

/// Where a DOS entry lives on the host.
struct HostEntry {
  HostDir parent;    // the directory holding the entry's name
  std::string name;  // the host name there
  bool isLink = false;
  HostDir targetDir;  // for a link: the directory of the file or directory it reaches
  std::string target;
  struct stat st = {};  // of the file or directory itself
  /// The directory and name of the file or directory itself (a link's target).
  int TargetFd() const { return isLink ? targetDir.Fd() : parent.Fd(); }
  const std::string& TargetName() const { return isLink ? target : name; }
  const HostDir& TargetDir() const { return isLink ? targetDir : parent; }
};

/// A drive over a host directory; every method as the Drive interface says.
class HostDrive : public Drive {
 public:
  /// The host directory `root` as a drive; nullptr with a reason in `problem` when it is not
  /// a directory that can be opened.
  static std::unique_ptr<HostDrive> Open(const std::string& root, const DriveOptions& options,
                                         std::string& problem);
  ~HostDrive() override;

  [[nodiscard]] int ListDirectory(const DrivePath& dir, std::vector<DirEntry>& entries) override;
  /// Reads nothing but the name of an unwanted file; of a wanted one a stat only for a size, a
  /// stamp, R or A (or a type that the directory does not tell), the stored attribute only for
  /// H, S or A.
  [[nodiscard]] int ListWanted(const DrivePath& dir, const NameFilter& wanted, uint8_t fields,
                               std::vector<DirEntry>& entries) override;
  [[nodiscard]] int Lookup(const DrivePath& path, DirEntry& entry) override;
  /// From the names of the directory alone.
  [[nodiscard]] int LongName(const DrivePath& path, std::string& longName) override;
  /// The entry whose host name is `longName` exactly.
  [[nodiscard]] int FindLongName(const DrivePath& dir, const std::string& longName,
                                 std::string& dosName) override;
  [[nodiscard]] int Open(const DrivePath& path, Access access,
                         std::unique_ptr<DriveFile>& file) override;
  /// Worker threads read the plain files named ahead (host_read_ahead.h); any change the drive
  /// makes drops what they read.
  void ExpectReads(const DrivePath& dir, const std::vector<ExpectedRead>& files) override;
  [[nodiscard]] int Create(const DrivePath& path, uint8_t attribute, bool mustBeNew,
                           std::unique_ptr<DriveFile>& file) override;
  /// A new file takes `longName` as its host name where that is free in the directory and
  /// shows the file under its DOS name.
  [[nodiscard]] int CreateNamed(const DrivePath& path, const std::string& longName,
                                uint8_t attribute, bool mustBeNew,
                                std::unique_ptr<DriveFile>& file) override;
  [[nodiscard]] int Delete(const DrivePath& path) override;
  [[nodiscard]] int Rename(const DrivePath& from, const DrivePath& to) override;
  [[nodiscard]] int MakeDirectory(const DrivePath& path) override;
  [[nodiscard]] int MakeDirectoryNamed(const DrivePath& path, const std::string& longName) override;
  [[nodiscard]] int RemoveDirectory(const DrivePath& path) override;
  [[nodiscard]] int GetAttributes(const DrivePath& path, uint8_t& attribute) override;
  [[nodiscard]] int SetAttributes(const DrivePath& path, uint8_t attribute) override;
  [[nodiscard]] int FreeSpace(DiskSpace& space) override;
  /// Forgets the names kept of every directory (another program may have changed them).
  [[nodiscard]] int Reset() override;
  /// After another program ran: as Reset.
  [[nodiscard]] int Resume() override { return Reset(); }
  std::string HostRoot() const override { return RootPath(); }
  /// Every change goes to the host as it is made.
  [[nodiscard]] bool WritesAtOnce() const override { return true; }
  bool OnHostDirectory() const override { return true; }
  [[nodiscard]] int HostPathOf(const DrivePath& path, std::string& hostPath) override;
  [[nodiscard]] int DosPathOf(const std::string& relative, DrivePath& path) override;

  /// The device and inode of the file or directory `path` (the root when empty).
  [[nodiscard]] int Identity(const DrivePath& path, FileIdentity& id) override;
  bool WritesBehind() const override { return true; }
  /// Takes a file whose name the names as last known lack and that is its own host name
  /// (host_behind.cpp).
  [[nodiscard]] int CreateBehind(const DrivePath& path, std::vector<uint8_t>& data, bool stamped,
                                 uint16_t date, uint16_t time) override;
  [[nodiscard]] int SettleBehind(size_t& written) override;

 private:
  HostDrive(std::string root, HostFd rootFd, const DriveOptions& options);

  struct CachedNames;
  using DirKey = std::pair<dev_t, ino_t>;
  struct DirKeyHash {
    size_t operator()(const DirKey& key) const {
      return std::hash<ino_t>()(key.second) ^ (std::hash<dev_t>()(key.first) << 1);
    }
  };
  using KeptKey = std::pair<DirKey, std::string>;  // a parent and a subdirectory's host name

  [[nodiscard]] int List(const DrivePath& path, const NameFilter* wanted, uint8_t fields,
                         std::vector<DirEntry>& entries);
  void OpenRoot(HostDir& dir) const;
  [[nodiscard]] int OpenReal(const std::vector<std::string>& host, HostDir& dir) const;
  // Walks to the directory of the first `count` components of `path`, checking every step;
  // `viaLink` is set when a link was followed on the way.
  // `entered`, where given, gets the stat of the last directory entered where one was taken on
  // the way (st_nlink 0 where none was).
  [[nodiscard]] int OpenDirectory(const DrivePath& path, size_t count, HostDir& dir, bool& viaLink,
                                  struct stat* entered = nullptr);
  // How much of a directory walked to before is checked again before it is used: its place
  // and names; its place alone (its names as last known); nothing (the caller reaches the
  // file from the root through the kernel, which sees any change on the way).
  enum class Check { kNames, kPlace, kNone };
  // As OpenDirectory, through the directories already walked to; nullptr when it is not a
  // directory.
  CachedNames* Resolve(const DrivePath& path, size_t count, HostDir& dir, DirKey& key,
                       Check check = Check::kNames);
  // The directory now at the host path of `dir`, the link itself where one stands there.
  int StatAtPath(const HostDir& dir, struct stat& st) const;
  void Remember(const std::string& dosPath, const HostDir& dir, const DirKey& key);
  // Opens `name` in `dir` from the root, beneath it and through no link; invalid where the
  // kernel refuses (a link on the way, a changed path, an older kernel).
  HostFd OpenBeneath(const HostDir& dir, const std::string& name, int flags, mode_t mode) const;
  // The path of `name` in `dir` beneath the root, as OpenBeneath opens it.
  static std::string PathBeneath(const HostDir& dir, const std::string& name);
  // Lets go of the files read ahead: the drive is about to change.
  void DropReadAhead();
  // The file `name` of `dir` as read ahead, where it was read whole.
  bool TakeReadAhead(const HostDir& dir, const std::string& name, std::unique_ptr<DriveFile>& file);
  // Moves `dir` into its subdirectory `dosName`.
  // `known`, where given, is the stat of `dir` just taken, which spares taking it again;
  // `entered`, where given, gets the stat of the directory entered where one is taken (its
  // st_nlink left 0 where none is).
  [[nodiscard]] int Enter(HostDir& dir, const std::string& dosName, bool& viaLink,
                          const struct stat* known = nullptr, struct stat* entered = nullptr);
  // Moves `dir` into its subdirectory `name` when that is a real directory, not a link.
  bool OpenChild(HostDir& dir, const std::string& name) const;
  [[nodiscard]] int Descend(HostDir& dir, const std::string& name, int depth) const;
  [[nodiscard]] int DescendLink(HostDir& dir, const std::string& name, int depth) const;
  [[nodiscard]] int FollowLink(const HostDir& from, const std::string& name, HostEntry& entry,
                               int depth) const;
  [[nodiscard]] int FindHostName(const HostDir& dir, const std::string& dosName, std::string& host);
  // The host name of `dosName` among `names`; `type`, where given, gets its entry type as the
  // directory was read (DT_UNKNOWN where the host did not say).
  [[nodiscard]] int FindIn(const HostDir& dir, DirectoryNames& names, const DirKey& key,
                           const std::string& dosName, std::string& host,
                           unsigned char* type = nullptr);
  // Leaves entry.parent open when it fails with "No such file or directory" for a path that is
  // not empty.
  [[nodiscard]] int Locate(const DrivePath& path, HostEntry& entry, Check check = Check::kNames);
  std::string NewHostName(const std::string& dosName) const;
  /// The host name for a new entry `dosName` in `dir`: `longName` where it can be one there
  /// (its alias then kept as `dosName`), else NewHostName.
  std::string NamedHostName(const HostDir& dir, const std::string& dosName,
                            const std::string& longName);
  std::string HostPathOfDir(const HostDir& dir) const;
  std::string HostPathIn(const HostDir& dir, const std::string& name) const;
  CachedNames* CachedOf(const HostDir& dir, DirKey& key);
  // As CachedOf, with the directory's stamp `st` taken already.
  CachedNames* CachedWith(const HostDir& dir, const struct stat& st, DirKey& key);
  DirectoryNames* NamesOf(const HostDir& dir, DirKey& key);
  const SharedFd* FindKept(const KeptKey& key, const CachedNames& names, const HostDir& parent);
  // Keeps `fd`, whose stat is `st`.
  void Keep(const KeptKey& key, uint64_t generation, const SharedFd& fd, const struct stat& st);
  const std::vector<std::string>& DosNamesOf(const HostDir& dir, DirectoryNames& names,
                                             const DirKey& key);
  // What `dir` keeps of its entry `name` for handing out aliases: its pin and birth time.
  AliasHint AliasHintOf(const HostDir& dir, const std::string& name);
  // The hints that mapping `hosts` (their HostNameKey `keys`, with `memo`) will ask for at any
  // rate, read in worker threads where they are many: by index, empty where not read ahead.
  std::vector<std::optional<AliasHint>> AliasHintsAhead(const HostDir& dir,
                                                        const std::vector<std::string>& hosts,
                                                        const std::vector<std::string>& keys,
                                                        const AliasMemo& memo);
  // Pins `dosName` to the entry `host` open as `fd`, where the host keeps extended attributes.
  void PinAlias(int fd, const std::string& host, const std::string& dosName);
  // Pins the aliases of `dir`'s names as last known, before one of them goes: birth order
  // alone would hand a younger sibling the alias of an older one that is gone.
  void PinSiblings(const HostDir& dir);
  // `known`, where given, is the directory's stamp taken after the change.
  void NoteChange(const HostDir& dir, const std::string& added, unsigned char type,
                  const std::string& removed, const std::string& addedDosName = "",
                  const struct stat* known = nullptr);
  // The new file `name` of `dir`, open as `fd`, made for `dosName` (of `longName`, or ""): its
  // alias pinned where its host name does not stand for it, and the name noted.
  void NoteNewFile(const HostDir& dir, int fd, const std::string& name, const std::string& dosName,
                   const std::string& longName);
  // As NoteChange for a name removed, without taking the new stamp where the directory was
  // walked to.
  void NoteRemoved(const HostDir& dir, const std::string& removed);
  [[nodiscard]] int OpenExisting(const DrivePath& path, Access access,
                                 std::unique_ptr<DriveFile>& file);
  ssize_t ReadStored(const HostDir& dir, const std::string& name, const char* attribute,
                     char* value, size_t size) const;
  bool ChangedSinceCleared(const HostDir& dir, const std::string& name,
                           const struct stat& st) const;
  // What ReadStored gave for an entry's user.DOSATTRIB: its length (or -1) and errno.
  struct Stored {
    ssize_t length = -1;
    int error = 0;
    char value[256];
  };
  // The attribute of `name` as `st` and its stored bits give it; of the stored bits only those
  // that `fields` asks for are read, or taken from `known` where it was read already.
  uint8_t ReadAttributes(const HostDir& dir, const std::string& name, const struct stat& st,
                         bool dotName, uint8_t fields = kEveryField, const Stored* known = nullptr);
  // What a look at a listed entry found ahead of the listing, on the read-ahead's workers.
  struct Looked {
    bool looked = false;
    int statResult = 0;  // fstatat's
    struct stat st = {};
    bool storedRead = false;
    Stored stored;
  };
  // Looks at the entries `examined` (indexes into `hosts`) of `dir` in parallel, where readers
  // are at hand and there are enough of them: their status, and their stored attribute where
  // `readStored` says for an entry of the type the directory told. Empty where it did not.
  std::vector<Looked> LookAhead(const HostDir& dir, const std::vector<std::string>& hosts,
                                const std::vector<uint32_t>& examined,
                                const std::function<bool(uint32_t)>& readStored) const;
  // The file `path` as the listing of its directory found it, where that listing examined it
  // and it is still the one the names lead to; false where it must be examined afresh.
  bool LocateListed(const DrivePath& path, HostEntry& entry);
  uint8_t EntryAttributes(const HostEntry& entry);

  // A file handed to the writers, as the names of its directory will hold it once written.
  struct BehindName {
    HostDir parent;
    DirKey key;
    std::string name;
    std::string dosName;
  };
  // Removes the files that the writers made of `files` (named `names`) from `first` on.
  void RemoveBehind(const std::vector<BehindFile>& files, const std::vector<BehindName>& names,
                    size_t first) const;

  // The root's real path, without a trailing `/` unless it is "/".
  const std::string& RootPath() const;

  std::string given_;         // the root's path as the drive's entry gives it
  mutable std::string root_;  // its real path, once worked out (RootPath)
  SharedFd rootFd_;
  DriveOptions options_;
  bool noXattrs_ = false;  // the host file system keeps no extended attributes
  struct CachedNames {
    struct stat stamp = {};  // of the directory when its names were last known
    bool settled = false;
    bool quiet = false;   // read while the directory was settled, not since changed by this program
    bool pinned = false;  // every alias of these names is pinned
    uint64_t generation = 0;  // which read of the directory the names come from
    DirectoryNames names;
  };
  struct KeptDir {
    SharedFd fd;
    DirKey id;                // of the directory itself
    uint64_t generation = 0;  // of the parent's names it was found through
    uint64_t used = 0;        // when it was last used, for dropping the oldest
  };
  // Bounds on what is kept: directories, and names in all of them together.
  static constexpr size_t kCachedDirectories = 256;
  static constexpr size_t kCachedNames = 250000;
  // Looked up by every call on a path: hashed, not ordered.
  std::unordered_map<DirKey, CachedNames, DirKeyHash> names_;
  size_t cachedNameCount_ = 0;
  std::map<DirKey, AliasMemo> memos_;
  uint64_t generations_ = 0;
  // Descriptors of recently entered subdirectories, at most kKeptDirectories of them.
  static constexpr size_t kKeptDirectories = 64;
  std::map<KeptKey, KeptDir> kept_;
  uint64_t useClock_ = 0;
  struct ResolvedDir {
    HostDir dir;
    DirKey key;
    uint64_t used = 0;
  };
  // Directories walked to whole, by DOS path (no link on the way), at most kResolvedDirectories.
  static constexpr size_t kResolvedDirectories = 16;
  std::unordered_map<std::string, ResolvedDir> resolved_;
  // The directory (by DOS path) whose place was checked last, by a listing or before a change:
  // the deletes that follow in it, one per listed file, need no check of their own.
  std::string placed_;
  std::unique_ptr<HostReadAhead> readAhead_;  // started by the first plan worth its threads
  std::unique_ptr<BehindWriters> behind_;     // started with the first file written behind
  std::vector<BehindName> behindNames_;       // of the files handed to it, in order
};

}  // namespace dos
