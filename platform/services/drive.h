#pragma once

// The interface behind which every kind of drive sits (host directory, FAT image). The DOS
// services (dos.cpp) resolve a DOS path against the drive table and the current directory,
// and hand the drive a DrivePath: the components from the drive's root, upper case, `.` and
// `..` already resolved. Every method returns 0 or a DOS error number (dos_error.h); the
// services record that number, so a drive never touches the last-error state itself.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/dos_error.h"
#include "platform/services/dos_types.h"

namespace dos {

/// Components of a path from the drive's root ("WORK", "NOTES.TXT"); empty for the root.
using DrivePath = std::vector<std::string>;

/// One directory entry as DOS reports it.
struct DirEntry {
  std::string name;  // 8.3, upper case; "." and ".." for the dot entries
  uint8_t attribute = 0;
  uint16_t date = 0;
  uint16_t time = 0;
  uint64_t size = 0;
  std::string longName;  // the name the host or another system gives it (UTF-8); "" for none
};

/// What a file or directory is, whatever name or drive letter reaches it: two paths with equal
/// identities name one file.
struct FileIdentity {
  enum class Kind : uint8_t { kHostFile, kVolumeEntry, kDrivePath };
  Kind kind = Kind::kHostFile;
  uint64_t device = 0;  // a host file's device; a volume entry: its image file's device
  uint64_t inode = 0;   // a host file's inode; a volume entry: its image file's inode
  uint64_t place = 0;   // a volume entry: where its directory entry is, a directory's cluster
  std::string path;  // kDrivePath: the drive's address and the path; a volume entry: which volume
  bool operator==(const FileIdentity&) const = default;
};

/// An open file of a drive.
class DriveFile {
 public:
  virtual ~DriveFile() = default;
  [[nodiscard]] virtual int Read(void* buffer, size_t count, size_t& done) = 0;
  /// A write of 0 bytes cuts the file at the position; a short `done` means the disk is full.
  [[nodiscard]] virtual int Write(const void* buffer, size_t count, size_t& done) = 0;
  [[nodiscard]] virtual int Seek(int64_t offset, SeekOrigin origin, uint64_t& position) = 0;
  [[nodiscard]] virtual int Length(uint64_t& length) = 0;
  /// Moves up to `count` bytes from `source` at its position to this file at its position,
  /// advancing both, where the drive can do so without the caller's buffer; `done` 0 at the
  /// source's end. "Not supported" where it cannot (the caller then moves the bytes itself).
  /// The first `length` bytes of the file mapped read-only into memory for the rest of the run
  /// (also after the file is closed), where the drive can; "Not supported" where it cannot.
  [[nodiscard]] virtual int Map(uint64_t length, const uint8_t*& data) {
    (void)length;
    data = nullptr;
    return kErrorNotSupported;
  }
  [[nodiscard]] virtual int TransferFrom(DriveFile& source, size_t count, size_t& done) {
    (void)source, (void)count;
    done = 0;
    return kErrorNotSupported;
  }
  [[nodiscard]] virtual int SetDateTime(uint16_t date, uint16_t time) = 0;
  /// Writes out what is buffered; the stamp set by SetDateTime survives it.
  [[nodiscard]] virtual int Close() = 0;
};

/// A file that a program is about to read: its DOS name in its directory and its size as the
/// directory listed it.
struct ExpectedRead {
  std::string name;
  uint64_t size = 0;
};

/// Options of a drive table entry.
struct DriveOptions {
  bool remote = false;     // the IOCTL remote-drive query answers yes
  bool netware = false;    // the network shell reports the drive as its own
  bool dosrename = false;  // rename refuses to move a directory to another parent
  bool upper = false;      // created names keep upper case on the host
  bool sync = false;       // an image's ordered writes reach its disk before the next phase
  int partition =
      0;  // the volume of a partitioned disk: 1-4 primary, 5 on logical; 0 the first FAT one
  bool hasOffset = false;  // the volume lies at `offset` bytes
  uint64_t offset = 0;
};

class Drive {
 public:
  virtual ~Drive() = default;

  /// All entries of the directory `dir`, in the drive's order: "." and ".." first below the
  /// root, the volume label (attribute 0x08) where the drive has one. Fails with "Path not
  /// found" when `dir` is not a directory; a directory that cannot be read to its end fails
  /// with its error and leaves in `entries` what could be read.
  [[nodiscard]] virtual int ListDirectory(const DrivePath& dir, std::vector<DirEntry>& entries) = 0;

  /// As ListDirectory, but an entry that is neither a directory nor the volume label is kept
  /// only where `wanted` accepts its name, and of the entries kept only `fields` (EntryField
  /// bits) need be true. A drive may then skip reading the rest.
  [[nodiscard]] virtual int ListWanted(const DrivePath& dir, const NameFilter& wanted,
                                       uint8_t fields, std::vector<DirEntry>& entries) {
    (void)fields;
    int error = ListDirectory(dir, entries);
    std::erase_if(entries, [&](const DirEntry& entry) {
      return !(entry.attribute & (kAttrDirectory | kAttrVolume)) && !wanted(entry.name.c_str());
    });
    return error;
  }

  /// The entry of `path` (not the root); "No such file or directory" / "Path not found".
  [[nodiscard]] virtual int Lookup(const DrivePath& path, DirEntry& entry) = 0;

  /// The long name of the entry of `path`, as Lookup gives it; a drive may find it cheaper.
  [[nodiscard]] virtual int LongName(const DrivePath& path, std::string& longName) {
    DirEntry entry;
    if (int error = Lookup(path, entry)) return error;
    longName = std::move(entry.longName);
    return 0;
  }

  /// The first alias that FormAlias makes from `longName` (UTF-8) and no entry of the directory
  /// `dir` has, where the drive knows it without trying the names one by one; "Not supported"
  /// where it does not.
  [[nodiscard]] virtual int FreeAlias(const DrivePath& /*dir*/, const std::string& /*longName*/,
                                      std::string& /*alias*/) {
    return kErrorNotSupported;
  }

  /// The DOS name of the entry of the directory `dir` whose long name is `longName` (UTF-8),
  /// as this drive compares long names, whatever its 8.3 name; "No such file or directory"
  /// where none is.
  [[nodiscard]] virtual int FindLongName(const DrivePath& dir, const std::string& longName,
                                         std::string& dosName) {
    std::vector<DirEntry> entries;
    if (int error = ListDirectory(dir, entries)) return error;
    for (const DirEntry& entry : entries) {
      if (entry.longName.empty() || entry.longName != longName) continue;
      dosName = entry.name;
      return 0;
    }
    return kErrorFileNotFound;
  }

  [[nodiscard]] virtual int Open(const DrivePath& path, Access access,
                                 std::unique_ptr<DriveFile>& file) = 0;
  /// A hint: the files `files` of the directory `dir` are about to be opened for reading, in
  /// this order, each read to its end, while nothing on the drive changes. A drive may read
  /// them ahead; no open or read of them may come out otherwise than without the hint.
  virtual void ExpectReads(const DrivePath& dir, const std::vector<ExpectedRead>& files) {
    (void)dir, (void)files;
  }
  /// Creates or, unless `mustBeNew`, truncates `path`; a read-only file is refused.
  [[nodiscard]] virtual int Create(const DrivePath& path, uint8_t attribute, bool mustBeNew,
                                   std::unique_ptr<DriveFile>& file) = 0;
  /// As Create, where a new file also takes `longName` (UTF-8), the name that the host or
  /// other systems show: stored where the directory can hold it and has no entry of that name
  /// yet, else the file has its 8.3 name alone. An existing file keeps the long name it has.
  [[nodiscard]] virtual int CreateNamed(const DrivePath& path, const std::string& longName,
                                        uint8_t attribute, bool mustBeNew,
                                        std::unique_ptr<DriveFile>& file) {
    (void)longName;
    return Create(path, attribute, mustBeNew, file);
  }
  [[nodiscard]] virtual int Delete(const DrivePath& path) = 0;
  /// Renames without ever replacing an existing name.
  [[nodiscard]] virtual int Rename(const DrivePath& from, const DrivePath& to) = 0;
  [[nodiscard]] virtual int MakeDirectory(const DrivePath& path) = 0;
  /// As MakeDirectory, with `longName` as CreateNamed takes it.
  [[nodiscard]] virtual int MakeDirectoryNamed(const DrivePath& path, const std::string& longName) {
    (void)longName;
    return MakeDirectory(path);
  }
  /// Removes an empty directory; the services have already refused roots and current
  /// directories.
  [[nodiscard]] virtual int RemoveDirectory(const DrivePath& path) = 0;
  [[nodiscard]] virtual int GetAttributes(const DrivePath& path, uint8_t& attribute) = 0;
  [[nodiscard]] virtual int SetAttributes(const DrivePath& path, uint8_t attribute) = 0;
  [[nodiscard]] virtual int FreeSpace(DiskSpace& space) = 0;

  /// Absolute sector access; drives without sectors refuse with "Permission denied".
  [[nodiscard]] virtual int ReadSectors(uint32_t firstSector, uint32_t count, void* buffer,
                                        DiskForm form) {
    (void)firstSector, (void)count, (void)buffer, (void)form;
    return kErrorAccessDenied;
  }
  [[nodiscard]] virtual int WriteSectors(uint32_t firstSector, uint32_t count, const void* buffer,
                                         DiskForm form) {
    (void)firstSector, (void)count, (void)buffer, (void)form;
    return kErrorAccessDenied;
  }

  /// The disk reset: writes out buffered data and forgets what is cached of the medium, which
  /// is read afresh where it is next used.
  [[nodiscard]] virtual int Reset() { return 0; }
  /// Writes out buffered data and hands over the files whose last writes a failed write-back
  /// lost since the last call; 0, or the write-back's error, which stays to be told by the
  /// next operation or when the program ends. Nothing for drives that write at once.
  [[nodiscard]] virtual int WriteBackLost(std::vector<DrivePath>& lost) {
    lost.clear();
    return 0;
  }
  /// True when the drive writes every change at once, so that WriteBackLost never has a file to
  /// hand over.
  [[nodiscard]] virtual bool WritesAtOnce() const { return false; }

  /// True when the drive writes files behind the caller's back (CreateBehind).
  virtual bool WritesBehind() const { return false; }
  /// Hands over the whole new file `path` of `data` (taken from it), dated `date` and `time`
  /// where `stamped`, to be created, written, dated and closed behind the caller's back: 0, or
  /// "Not supported" where the drive writes no file so, or not this one (its name is known to
  /// stand, or takes more than the plain form), and `data` is left as it was. Nothing is
  /// looked up on the medium for it: a file of that name that stands after all fails it when
  /// settled.
  [[nodiscard]] virtual int CreateBehind(const DrivePath& /*path*/, std::vector<uint8_t>& /*data*/,
                                         bool /*stamped*/, uint16_t /*date*/, uint16_t /*time*/) {
    return kErrorNotSupported;
  }
  /// Waits for the files handed over by CreateBehind: `written` of them, the first ones in
  /// the order handed over, were written whole and now stand as created by Create; the rest
  /// are removed again (each that was made), as though never handed over. 0, or the DOS error
  /// of the first that was not written.
  [[nodiscard]] virtual int SettleBehind(size_t& written) {
    written = 0;
    return 0;
  }

  /// Lends the drive to a program that this one starts and waits for: buffered data is
  /// written out and other processes may open the drive until Resume.
  [[nodiscard]] virtual int Suspend() { return 0; }
  /// Takes the drive back after that program and reads it afresh.
  [[nodiscard]] virtual int Resume() { return 0; }

  /// The identity of the file or directory `path` (the root when empty); fails as Lookup.
  /// A drive that knows no better names a file by itself and the path.
  [[nodiscard]] virtual int Identity(const DrivePath& path, FileIdentity& id) {
    DirEntry entry;
    if (!path.empty())
      if (int error = Lookup(path, entry)) return error;
    id = FileIdentity{};
    id.kind = FileIdentity::Kind::kDrivePath;
    id.path = std::to_string(reinterpret_cast<uintptr_t>(this));
    for (const std::string& name : path) id.path += "\\" + name;
    return 0;
  }

  /// The host file that holds this drive (a disk image), or nothing.
  virtual std::optional<FileIdentity> ImageFile() const { return std::nullopt; }

  /// The host directory that holds this drive's root, or "" for a drive that is not a host
  /// directory.
  virtual std::string HostRoot() const { return {}; }
  /// True where HostRoot() is not "", told without working the host path out.
  virtual bool OnHostDirectory() const { return false; }

  /// The host path of `path`: existing components under their host names, a missing last
  /// component under the name it would be created with. Drives whose entries are no host
  /// files refuse with "Not supported".
  [[nodiscard]] virtual int HostPathOf(const DrivePath& path, std::string& hostPath) {
    (void)path, (void)hostPath;
    return kErrorNotSupported;
  }

  /// The DOS path of the host path `relative` (components below HostRoot(), separated by
  /// `/`). Drives without a host root refuse with "Path not found".
  [[nodiscard]] virtual int DosPathOf(const std::string& relative, DrivePath& path) {
    (void)relative, (void)path;
    return kErrorPathNotFound;
  }
};

}  // namespace dos
