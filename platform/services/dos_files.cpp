// The DOS file services: the handle table and the calls on open files. Handles 0, 1 and 2
// are the standard streams (read and written through their file descriptors, stdio's buffers
// flushed first so that the output keeps its order); files get handles from 5 on.

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/code_page.h"
#include "platform/services/dos.h"
#include "platform/services/dos_path.h"
#include "platform/services/drive_table.h"
#include "platform/services/fault_hook.h"
#include "platform/services/file_handles.h"
#include "platform/services/service_result.h"
#include "platform/services/shown_text.h"

namespace dos {

namespace {

// An entry is in use exactly while `file` is set. `access` keeps its old value after a close and
// means nothing until Install fills the entry again.
struct HandleEntry {
  std::unique_ptr<DriveFile> file;
  Access access = Access::kRead;
};

std::array<HandleEntry, kHandleCount>& Handles() {
  static std::array<HandleEntry, kHandleCount> handles;
  return handles;
}

bool IsStandard(Handle handle) {
  return handle >= kStdIn && handle <= kStdErr;
}

// Gives nullptr alike for a number out of range, a standard stream and a closed handle, so callers
// need one test before they touch the file.
HandleEntry* FindFile(Handle handle) {
  if (handle < kFirstFileHandle || handle >= kHandleCount) return nullptr;
  HandleEntry& open = Handles()[static_cast<size_t>(handle)];
  return open.file ? &open : nullptr;
}

// Takes the lowest free slot, so a number just closed may be handed out again by the next open.
int FreeHandle() {
  for (int h = kFirstFileHandle; h < kHandleCount; ++h)
    if (!Handles()[static_cast<size_t>(h)].file) return h;
  return -1;
}

// Takes ownership of `file` in either case. `handle` is set only on success.
int Install(std::unique_ptr<DriveFile> file, Access access, Handle& handle) {
  int free = FreeHandle();
  if (free < 0) {
    // No handle is what the caller learns; the file goes as it came.
    (void)file->Close();
    return ServiceResult(kErrorTooManyOpenFiles);
  }
  Handles()[static_cast<size_t>(free)] = {std::move(file), access};
  handle = free;
  return 0;
}

// Fills `drive` only on success. An empty path is the drive's root directory, as from "C:\", and
// cannot be opened as a file.
int ResolveFile(const char* path, ResolvedPath& resolved, Drive*& drive) {
  if (int error = ResolvePath(path, resolved)) return error;
  if (resolved.path.empty()) return kErrorAccessDenied;
  // FindDrive needs no null test here, since ResolvePath has already put this drive to use.
  drive = FindDrive(resolved.drive)->drive.get();
  return 0;
}

int OpenOrCreate(const char* path, const std::string& longName, uint8_t attribute, bool mustBeNew,
                 Access access, Handle& handle) {
  // Checked before the drive is asked for anything, so that a full table does not leave behind a
  // created file that no handle can reach.
  if (FreeHandle() < 0) return ServiceResult(kErrorTooManyOpenFiles);
  ResolvedPath resolved;
  Drive* drive = nullptr;
  // ResolvePath reports a last name that is no 8.3 name, and no known long name, as file not
  // found. For a create that becomes path not found: "NAME12345.TXT", with a base of 9, gives 3
  // here but 2 from OpenFile.
  if (int error = ResolveFile(path, resolved, drive))
    return ServiceResult(error == kErrorFileNotFound ? kErrorPathNotFound : error);
  if (IsMountedImage(*drive, resolved.path)) return ServiceResult(kErrorAccessDenied);
  std::unique_ptr<DriveFile> file;
  if (int error = drive->CreateNamed(resolved.path, longName, attribute, mustBeNew, file))
    return ServiceResult(error);
  return Install(std::move(file), access, handle);
}

// What the standard streams carry reaches the host in UTF-8, as stdio's output does.
int StandardWrite(Handle handle, const void* buffer, size_t count, size_t& done) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::string text = CodePageToUtf8(std::string_view(static_cast<const char*>(buffer), count));
  if (!WriteToTerminal(handle, text)) return ServiceResult(kErrorWriteFault);
  // Counted in the caller's code page bytes, not in the UTF-8 bytes sent, which can be more;
  // callers compare `done` with their own `count`.
  done = count;
  return 0;
}

int StandardRead(Handle handle, void* buffer, size_t count, size_t& done) {
  std::fflush(stdout);
  std::fflush(stderr);
  for (;;) {
    ssize_t n = read(handle, buffer, count);
    // A signal that arrives before any data is not an error, so the read starts again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ServiceResult(kErrorReadFault);
    // May be less than `count`; 0 with a successful result is the end of input.
    done = static_cast<size_t>(n);
    return 0;
  }
}

// The test-only faults of a write: "full-write" finds the disk full, "corrupt-write" spoils
// the first byte written.
int FaultyWrite(DriveFile& file, const void* buffer, size_t count, size_t& done) {
  // Reported as success with nothing written: the caller learns of the full disk from `done` being
  // below `count`. Empty writes never ask for a fault.
  if (count > 0 && FaultDue("full-write")) {
    done = 0;
    return 0;
  }
  if (count > 0 && FaultDue("corrupt-write")) {
    // The caller's buffer is const and must stay as it is, so the spoiling is done on a copy.
    std::vector<char> spoiled(static_cast<const char*>(buffer),
                              static_cast<const char*>(buffer) + count);
    // A nonzero mask changes any byte: 0x41 becomes 0x1B.
    spoiled[0] = static_cast<char>(spoiled[0] ^ 0x5A);
    return file.Write(spoiled.data(), count, done);
  }
  return file.Write(buffer, count, done);
}

}  // namespace

void CloseAllFiles() {
  // Programs close their own files and report failures; what is left open at a restart or
  // the end of the run has no one left to tell.
  for (HandleEntry& open : Handles())
    if (open.file) (void)open.file->Close(), open.file.reset();
}

int CreateFile(const char* path, uint8_t attribute, Handle& handle, Access access) {
  return OpenOrCreate(path, {}, attribute, false, access, handle);
}

int CreateNewFile(const char* path, uint8_t attribute, Handle& handle) {
  return OpenOrCreate(path, {}, attribute, true, Access::kReadWrite, handle);
}

int CreateFileNamed(const char* path, const std::string& longName, uint8_t attribute,
                    Handle& handle, Access access) {
  return OpenOrCreate(path, longName, attribute, false, access, handle);
}

int CreateNewFileNamed(const char* path, const std::string& longName, uint8_t attribute,
                       Handle& handle) {
  return OpenOrCreate(path, longName, attribute, true, Access::kReadWrite, handle);
}

// True only between two different drives that both exist, when the source has an image file and
// the target itself writes behind. A missing slot or drive gives false, not an error.
bool WritesBehind(int fromDrive, int toDrive) {
  const DriveSlot* from = FindDrive(fromDrive);
  const DriveSlot* to = FindDrive(toDrive);
  return !FaultPlannedBeside("behind-") && fromDrive != toDrive && from && from->drive &&
         from->drive->ImageFile() && to && to->drive && to->drive->WritesBehind();
}

// Takes no handle, yet wants one free as an ordinary create would. Each failure before the drive
// is asked becomes kErrorNotSupported, so a full table gives 50 here and 4 from CreateFile.
int WriteFileBehind(const char* path, std::vector<uint8_t>& data, bool stamped, uint16_t date,
                    uint16_t time) {
  if (FreeHandle() < 0) return ServiceResult(kErrorNotSupported);
  ResolvedPath resolved;
  Drive* drive = nullptr;
  if (ResolveFile(path, resolved, drive) != 0) return ServiceResult(kErrorNotSupported);
  // A new file is never a mounted image: the drive makes it only where no file stands.
  return ServiceResult(drive->CreateBehind(resolved.path, data, stamped, date, time));
}

int SettleFilesBehind(int drive, size_t& written) {
  written = 0;
  DriveSlot* slot = FindDrive(drive);
  // A drive that is not there has nothing to settle, which counts as success with `written` at 0.
  if (!slot || !slot->drive) return 0;
  return ServiceResult(slot->drive->SettleBehind(written));
}

int OpenFile(const char* path, Access access, Handle& handle) {
  if (FreeHandle() < 0) return ServiceResult(kErrorTooManyOpenFiles);
  ResolvedPath resolved;
  Drive* drive = nullptr;
  if (int error = ResolveFile(path, resolved, drive)) return ServiceResult(error);
  // A mounted image may still be opened for reading; only access that could write is refused.
  if (access != Access::kRead && IsMountedImage(*drive, resolved.path))
    return ServiceResult(kErrorAccessDenied);
  std::unique_ptr<DriveFile> file;
  if (int error = drive->Open(resolved.path, access, file)) return ServiceResult(error);
  return Install(std::move(file), access, handle);
}

// `done` is cleared first, so it is 0 on each early error. Handle and access are checked before
// the fault hook, so a refused call never asks for the fault.
int ReadFile(Handle handle, void* buffer, size_t count, size_t& done) {
  done = 0;
  if (IsStandard(handle)) return StandardRead(handle, buffer, count, done);
  HandleEntry* open = FindFile(handle);
  if (!open) return ServiceResult(kErrorInvalidHandle);
  if (open->access == Access::kWrite) return ServiceResult(kErrorAccessDenied);
  if (FaultDue("read")) return ServiceResult(kErrorReadFault);
  return ServiceResult(open->file->Read(buffer, count, done));
}

int WriteFile(Handle handle, const void* buffer, size_t count, size_t& done) {
  done = 0;
  if (IsStandard(handle)) return StandardWrite(handle, buffer, count, done);
  HandleEntry* open = FindFile(handle);
  if (!open) return ServiceResult(kErrorInvalidHandle);
  if (open->access == Access::kRead) return ServiceResult(kErrorAccessDenied);
  return ServiceResult(FaultyWrite(*open->file, buffer, count, done));
}

int SeekFile(Handle handle, int64_t offset, SeekOrigin origin, uint64_t& position) {
  if (IsStandard(handle)) {
    int whence = origin == SeekOrigin::kStart ? SEEK_SET
                 : origin == SeekOrigin::kEnd ? SEEK_END
                                              : SEEK_CUR;
    // Works where the stream is redirected to a file; a pipe cannot seek, and gives kErrorSeek
    // with `position` left alone.
    off_t result = lseek(handle, offset, whence);
    if (result < 0) return ServiceResult(kErrorSeek);
    position = static_cast<uint64_t>(result);
    return 0;
  }
  HandleEntry* open = FindFile(handle);
  if (!open) return ServiceResult(kErrorInvalidHandle);
  return ServiceResult(open->file->Seek(offset, origin, position));
}

// Works between two open files only; a standard stream gives kErrorInvalidHandle. Errors are
// returned directly, not through ServiceResult as in ReadFile and WriteFile, so take the error
// from the return value.
int TransferFile(Handle source, Handle destination, size_t count, size_t& done) {
  done = 0;
  HandleEntry* from = FindFile(source);
  HandleEntry* to = FindFile(destination);
  if (!from || !to) return kErrorInvalidHandle;
  // The test-only faults of reads and writes happen on the buffered path alone.
  if (FaultPlanned("read") || FaultPlanned("full-write") || FaultPlanned("corrupt-write"))
    return kErrorNotSupported;
  if (from->access == Access::kWrite || to->access == Access::kRead) return kErrorAccessDenied;
  return to->file->TransferFrom(*from->file, count, done);
}

// `data` is nullptr on the errors found here. As in TransferFile, they bypass ServiceResult.
int MapFile(Handle handle, uint64_t length, const uint8_t*& data) {
  data = nullptr;
  HandleEntry* open = FindFile(handle);
  if (!open) return kErrorInvalidHandle;
  // The test-only read faults happen on reads alone.
  if (FaultPlanned("read")) return kErrorNotSupported;
  return open->file->Map(length, data);
}

int FileAtEnd(Handle handle, bool& atEnd) {
  HandleEntry* open = FindFile(handle);
  if (!open) return ServiceResult(kErrorInvalidHandle);
  uint64_t position = 0, length = 0;
  // Seeking by 0 from the current position reads the position without moving it.
  if (int error = open->file->Seek(0, SeekOrigin::kCurrent, position)) return ServiceResult(error);
  if (int error = open->file->Length(length)) return ServiceResult(error);
  // A position may lie past the end: 120 in a file of 100 bytes counts as at the end, and so does
  // 0 in an empty file.
  atEnd = position >= length;
  return 0;
}

int FileLength(Handle handle, uint64_t& length) {
  HandleEntry* open = FindFile(handle);
  if (!open) return ServiceResult(kErrorInvalidHandle);
  return ServiceResult(open->file->Length(length));
}

int SetFileDateTime(Handle handle, uint16_t date, uint16_t time) {
  HandleEntry* open = FindFile(handle);
  if (!open) return ServiceResult(kErrorInvalidHandle);
  return ServiceResult(open->file->SetDateTime(date, time));
}

// Closing a standard stream succeeds and does nothing, so it stays usable.
int CloseFile(Handle handle) {
  if (IsStandard(handle)) return 0;
  HandleEntry* open = FindFile(handle);
  if (!open) return ServiceResult(kErrorInvalidHandle);
  // Moved out first, so the slot is free even when Close fails. The error is reported once; a
  // second CloseFile on the same number gives kErrorInvalidHandle unless the slot has been filled
  // again.
  std::unique_ptr<DriveFile> file = std::move(open->file);
  return ServiceResult(file->Close());
}

}  // namespace dos
