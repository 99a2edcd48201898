#pragma once

// The DOS services: the one API through which the programs and the library reach files,
// directories, drives, the clock, memory and other programs.
//
// Paths are DOS paths: an optional drive letter and colon, components separated by `\` (or
// `/`), relative to the drive's current directory unless they begin with a separator. Names
// are 8.3 and compared ignoring case; a trailing `.` is no part of a name.
//
// Every call returns 0 on success and -1 on failure, and a failure records a DOS error number
// (dos_error.h) that the system-error report prints. Calls that answer a question return the
// answer through an out-parameter.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/dos_types.h"
#include "platform/services/drive.h"

namespace dos {

// ---- Find first / find next -------------------------------------------------------------

struct FindState;

/// One entry found by FindFirst / FindNext, and the position of the search.
struct FindData {
  uint8_t attribute = 0;
  uint16_t time = 0;                 // DOS time of last write
  uint16_t date = 0;                 // DOS date of last write
  uint64_t size = 0;                 // bytes; host files may exceed 32 bits
  char name[13] = {};                // 8.3 name, upper case
  std::string longName;              // the host's or another system's name (UTF-8), or ""
  std::shared_ptr<FindState> state;  // where FindNext goes on; released with the record
};

/// Starts a search for the entries that `pattern` (a path whose last component may hold `*`
/// and `?`, matched as DOS does) names. Normal files are always reported; hidden, system and
/// directory entries only when their bit is in `mask`; the volume label only when the mask
/// has 0x08. Fails with "No such file or directory" / "No more files" when nothing matches,
/// "Path not found" when the directory does not exist. A damaged directory ("General
/// failure") gives the entries that could be read, and its error where the search ends.
[[nodiscard]] int FindFirst(const char* pattern, uint8_t mask, FindData& data);

/// As FindFirst, but an entry that is neither a directory nor the volume label is delivered
/// only where `wanted` accepts its name; the others are never examined on the host, which
/// makes a walk that looks for a few names through a large tree cheap. Of each entry only the
/// `fields` (EntryField bits) need be true, so that a drive reads no more than the search uses.
[[nodiscard]] int FindFirst(const char* pattern, uint8_t mask, FindData& data,
                            const NameFilter& wanted, uint8_t fields = kEveryField);

/// Delivers the next entry of the search begun by FindFirst; fails with "No more files", or
/// with the error of a directory that could not be read to its end.
[[nodiscard]] int FindNext(FindData& data);

// ---- Drives and directories -------------------------------------------------------------

/// The current drive: 0 = A, 1 = B, ...
[[nodiscard]] int GetCurrentDrive();

/// Writes the current directory of `drive` (0 = current, 1 = A) into `out` (256 characters),
/// without drive and leading backslash: "" for the root, "WORK\SUB" below it. Fails with
/// "Invalid drive" for a drive that is not configured.
[[nodiscard]] int GetCurrentDirectory(int drive, char* out);

/// Makes `path` the current directory of its drive.
[[nodiscard]] int ChangeDirectory(const char* path);

/// The allocation unit and free space of `drive` (0 = current, 1 = A). For an invalid drive
/// it fails and sets sectorsPerCluster to 0xFFFF.
[[nodiscard]] int GetDiskFreeSpace(int drive, DiskSpace& space);

/// Creates the directory `path`; fails when the name exists.
[[nodiscard]] int MakeDirectory(const char* path);

/// As MakeDirectory; the new directory also takes `longName` (UTF-8) as the name the host or
/// other systems show (long-name slots on an image, the host name on a host drive) where
/// that can be stored and is free in the directory, else it has its 8.3 name alone.
[[nodiscard]] int MakeDirectoryNamed(const char* path, const std::string& longName);

/// The name the host or another system gives the file or directory `path` (UTF-8), "" when
/// it has none beyond its 8.3 name.
[[nodiscard]] int GetLongName(const char* path, std::string& longName);

/// The 8.3 name of the entry of the directory `directory` whose long name is `longName`
/// (UTF-8), compared as its drive compares long names (Drive::FindLongName).
[[nodiscard]] int FindLongName(const char* directory, const std::string& longName,
                               std::string& name);

/// The path of the entry that a file or directory with the long name `longName` (UTF-8) is in
/// the directory of `path`, written into `out` (256 characters): the entry that carries that
/// long name, as the drive compares long names, whatever its 8.3 name; else `path` where its
/// 8.3 name is free or names an entry without a long name of its own; else (that name holds
/// another file) `path` with the first alias made from `longName` that is free there. With an
/// empty `longName`, `path` itself.
[[nodiscard]] int ResolveLongName(const char* path, const std::string& longName, char* out);

/// Removes the empty directory `path`; never a root or a drive's current directory.
[[nodiscard]] int RemoveDirectory(const char* path);

/// Deletes the file `path`; a read-only file, and the image file of a mounted image drive, are
/// refused with "Permission denied" (so is writing, truncating or renaming such an image).
[[nodiscard]] int DeleteFile(const char* path);

/// Renames `from` to `to` on one drive, also into another directory. Never replaces an
/// existing name.
[[nodiscard]] int RenameFile(const char* from, const char* to);

/// What the file or directory `path` is, whatever name or letter reaches it: the identity its
/// drive gives it (Drive::Identity). A file that another has replaced under the same name has
/// another identity.
[[nodiscard]] int GetFileIdentity(const char* path, FileIdentity& id);

/// Sets `same` when `pathA` and `pathB` name one existing file, also through two different
/// names (a hard link, a link inside a drive, two drives over one host directory or one image).
[[nodiscard]] int SameFile(const char* pathA, const char* pathB, bool& same);

/// A text that stands for the file or directory `path` itself, whatever name leads to it: two
/// paths get one key exactly when SameFile finds them one entry. A directory keeps its key
/// while it is moved or renamed.
[[nodiscard]] int EntryKey(const char* path, std::string& key);

/// The attribute byte of `path` (file or directory).
[[nodiscard]] int GetAttributes(const char* path, uint8_t& attribute);

/// Sets the attribute byte of `path`; the D and V bits cannot be changed and are ignored.
[[nodiscard]] int SetAttributes(const char* path, uint8_t attribute);

// ---- Files ------------------------------------------------------------------------------

using Handle = int;
// Handles 0, 1 and 2 are the standard input, output and error streams.
inline constexpr Handle kStdIn = 0;
inline constexpr Handle kStdOut = 1;
inline constexpr Handle kStdErr = 2;

/// Creates `path` (truncating an existing file, which keeps its host name) with `attribute`.
[[nodiscard]] int CreateFile(const char* path, uint8_t attribute, Handle& handle,
                             Access access = Access::kReadWrite);

/// Creates `path` with `attribute`; fails with "File exists" when the name exists.
[[nodiscard]] int CreateNewFile(const char* path, uint8_t attribute, Handle& handle);

/// As CreateFile; a new file also takes `longName` as MakeDirectoryNamed says, an existing one
/// keeps the long name it has.
[[nodiscard]] int CreateFileNamed(const char* path, const std::string& longName, uint8_t attribute,
                                  Handle& handle, Access access);

/// As CreateNewFile, with `longName` as MakeDirectoryNamed takes it.
[[nodiscard]] int CreateNewFileNamed(const char* path, const std::string& longName,
                                     uint8_t attribute, Handle& handle);

/// True when copies from drive `fromDrive` (0 = A), which holds a disk image, to the other
/// drive `toDrive` may be written behind the caller's back (WriteFileBehind), both drives in
/// use. No test-only fault but those of writing behind ("behind-...") may be planned: the usual way
/// meets the others.
[[nodiscard]] bool WritesBehind(int fromDrive, int toDrive);

/// Hands the new file `path` of `data` (taken from it), dated `date` and `time` where
/// `stamped`, to its drive to be written behind the caller's back (Drive::CreateBehind). 0 when
/// taken; -1 with "Not supported" where it is not: then `data` is left as it was, and the file
/// is copied the usual way once the files handed over are settled.
[[nodiscard]] int WriteFileBehind(const char* path, std::vector<uint8_t>& data, bool stamped,
                                  uint16_t date, uint16_t time);

/// Waits for the files handed to drive `drive` (0 = A) by WriteFileBehind: `written`, the
/// first ones in the order handed over, stand as created by CreateFile and written whole; the
/// rest are gone again, as though never handed over. 0, or -1 with the error of the first that
/// was not written.
[[nodiscard]] int SettleFilesBehind(int drive, size_t& written);

/// Opens the existing file `path`.
[[nodiscard]] int OpenFile(const char* path, Access access, Handle& handle);

/// A hint that the files `files` of `directory` are about to be opened for reading, one after
/// another in this order, while the program changes nothing on that drive: the drive may read
/// them ahead. Nothing any call reports changes, the last error included.
void ExpectReads(const char* directory, const std::vector<ExpectedRead>& files);

/// True when `drive` (0 = A) is a host directory, whose files the host's other drives may
/// share; false for an image and for a drive that is not configured.
[[nodiscard]] bool IsHostDirectoryDrive(int drive);

/// Reads up to `count` bytes (at most 65,535) at the file position; `done` is the number
/// read, 0 at the end of the file.
[[nodiscard]] int ReadFile(Handle handle, void* buffer, size_t count, size_t& done);

/// Writes `count` bytes at the file position; `done` short of `count` means the disk is full.
/// A write of 0 bytes cuts the file at the position.
[[nodiscard]] int WriteFile(Handle handle, const void* buffer, size_t count, size_t& done);

/// Moves up to `count` bytes from `source` to `destination`, each at its position, inside the
/// host where both files allow it; `done` 0 at the source's end. Records no DOS error: a
/// failure only means that the caller moves the bytes through its own buffer.
[[nodiscard]] int TransferFile(Handle source, Handle destination, size_t count, size_t& done);

/// The first `length` bytes of the open file read-only in memory until the program ends,
/// where its drive can map them; records no DOS error (the caller then reads the bytes).
[[nodiscard]] int MapFile(Handle handle, uint64_t length, const uint8_t*& data);

/// Moves the file position; `position` is the new position from the start.
[[nodiscard]] int SeekFile(Handle handle, int64_t offset, SeekOrigin origin, uint64_t& position);

/// Sets `atEnd` when the file position is at or past the end of the file.
[[nodiscard]] int FileAtEnd(Handle handle, bool& atEnd);

/// The length of the file in bytes.
[[nodiscard]] int FileLength(Handle handle, uint64_t& length);

/// Stamps an open file with a DOS date and time; the stamp is kept after close.
[[nodiscard]] int SetFileDateTime(Handle handle, uint16_t date, uint16_t time);

/// Closes a handle.
[[nodiscard]] int CloseFile(Handle handle);

// ---- Disk-level services (for the directory mover) --------------------------------------

/// Writes out all buffered data of every drive; every drive is flushed even after one fails.
[[nodiscard]] int DiskReset();

/// Writes out what `drive` (0 = A) keeps in memory and hands over in `lost` the files whose
/// last writes a failed write-back lost since the last call: full DOS paths ("D:\TREE\F.BIN"),
/// each once, in the order they were written. Fails with the write-back's error when a
/// write-back of the drive has failed (now or before); that failure is still told when the
/// program ends unless an operation has returned it.
[[nodiscard]] int WriteBackDrive(int drive, std::vector<std::string>& lost);

/// True when `drive` (0 = A) is open and writes every change at once: WriteBackDrive never
/// hands over a lost file for it.
[[nodiscard]] bool DriveWritesAtOnce(int drive);

/// The IOCTL remote-drive query for `drive` (1 = A): `remote` is true for a network drive.
[[nodiscard]] int IsRemote(int drive, bool& remote);

/// True when a network workstation shell is present (any drive has the `netware` option).
[[nodiscard]] bool NetworkShellPresent();

/// The shell's directory-handle query: true when `drive` (1 = A) is one of its drives.
[[nodiscard]] bool NetworkShellDrive(int drive);

/// Reads `count` whole logical sectors from `firstSector` of `drive` (0 = A) into `buffer`.
/// Host drives refuse. A failure records its DOS error number ("Write fault", "Write
/// protected", ...), so that the report that follows names what went wrong.
[[nodiscard]] int AbsoluteDiskRead(int drive, uint32_t firstSector, uint32_t count, void* buffer,
                                   DiskForm form);

/// Writes `count` whole logical sectors; otherwise as AbsoluteDiskRead.
[[nodiscard]] int AbsoluteDiskWrite(int drive, uint32_t firstSector, uint32_t count,
                                    const void* buffer, DiskForm form);

// ---- System -----------------------------------------------------------------------------

/// The DOS version the programs see (TESSARY_DOS_VERSION, default 5.00).
[[nodiscard]] DosVersion GetDosVersion();

/// Today's date (TESSARY_DATE when set).
[[nodiscard]] SystemDate GetSystemDate();

/// The largest block that AllocateMemory can hand out now (from TESSARY_MEMORY).
[[nodiscard]] uint64_t LargestFreeBlock();

/// A block of `size` bytes from the program's memory, or nullptr when not enough is left.
[[nodiscard]] void* AllocateMemory(size_t size);

/// Returns a block from AllocateMemory.
void ReleaseMemory(void* block);

/// Reads one answer line from `handle` into `out` (at least 6 characters): at most five
/// characters are kept; what is typed beyond them stays for the next read. Returns the number
/// of characters kept, or -1 at the end of the input.
[[nodiscard]] int ReadAnswerLine(Handle handle, char* out);

}  // namespace dos
