// The DOS system services: version, date, memory, answer lines, and the disk-level calls
// of the directory mover.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "platform/services/dos.h"
#include "platform/services/drive_table.h"
#include "platform/services/fault_hook.h"
#include "platform/services/service_result.h"

namespace dos {

namespace {

// Each block carries its size in front of it, so that release gives the budget back.
constexpr size_t kBlockHeader = alignof(std::max_align_t) > sizeof(size_t)
                                    ? alignof(std::max_align_t)
                                    : sizeof(size_t);

uint64_t& MemoryInUse() {
  static uint64_t used = 0;
  return used;
}

// The last large block given back, kept (outside the budget) for the next request of its
// size: a copy takes the same large buffer for each file, which the C library would give
// back to the system and take again, merging its small free blocks each time.
constexpr size_t kKeptBlockBytes = 64 * 1024;
struct KeptBlock {
  char* start = nullptr;
  size_t size = 0;
};
KeptBlock& Kept() {
  static KeptBlock kept;
  return kept;
}

// One byte from `handle`: 1, 0 at the end of the input, -1 on an error.
int ReadByte(Handle handle, char& c) {
  if (handle <= kStdErr) {
    for (;;) {
      ssize_t n = read(handle, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      return n < 0 ? -1 : static_cast<int>(n);
    }
  }
  size_t done = 0;
  if (ReadFile(handle, &c, 1, done) != 0) return -1;
  return static_cast<int>(done);
}

}  // namespace

DosVersion GetDosVersion() {
  return Platform().version;
}

SystemDate GetSystemDate() {
  if (Platform().date) return *Platform().date;
  time_t now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

uint64_t LargestFreeBlock() {
  uint64_t budget = Platform().memoryBytes;
  return MemoryInUse() >= budget ? 0 : budget - MemoryInUse();
}

void* AllocateMemory(size_t size) {
  if (size > LargestFreeBlock()) return nullptr;
  KeptBlock& kept = Kept();
  char* block = kept.start && kept.size == size
                    ? std::exchange(kept.start, nullptr)
                    : static_cast<char*>(std::malloc(size + kBlockHeader));
  if (!block) return nullptr;
  *reinterpret_cast<size_t*>(block) = size;
  MemoryInUse() += size;
  return block + kBlockHeader;
}

void ReleaseMemory(void* block) {
  if (!block) return;
  char* start = static_cast<char*>(block) - kBlockHeader;
  size_t size = *reinterpret_cast<size_t*>(start);
  MemoryInUse() -= size <= MemoryInUse() ? size : MemoryInUse();
  if (size < kKeptBlockBytes) {
    std::free(start);
    return;
  }
  KeptBlock& kept = Kept();
  std::free(kept.start);
  kept = {start, size};
}

int ReadAnswerLine(Handle handle, char* out) {
  std::fflush(stdout);
  std::fflush(stderr);
  // An answer can be long in coming: what the drives hold back goes to their media first. A
  // drive that fails keeps failing its writes; the program's end tells the failure.
  for (DriveSlot& slot : Platform().drives) {
    int error = slot.drive ? slot.drive->Reset() : 0;
    if (error && !slot.waitFailure) slot.waitFailure = error;
  }
  int kept = 0;
  bool any = false;
  // Like a line read into a buffer of six: five characters, and the rest of a longer line
  // left unread for the next answer.
  while (kept < 5) {
    char c;
    if (ReadByte(handle, c) <= 0) break;
    any = true;
    if (c == '\n') break;
    if (c == '\r') continue;
    out[kept++] = c;
  }
  out[kept] = '\0';
  return any ? kept : -1;
}

int DiskReset() {
  int first = 0;
  for (DriveSlot& slot : Platform().drives) {
    int error = slot.drive ? slot.drive->Reset() : 0;
    if (!first) first = error;
  }
  return ServiceResult(first);
}

int WriteBackDrive(int drive, std::vector<std::string>& lost) {
  lost.clear();
  DriveSlot* slot = FindDrive(drive);
  if (!slot) return ServiceResult(kErrorInvalidDrive);
  // A drive never opened holds nothing back.
  if (!slot->drive) return 0;
  std::vector<DrivePath> paths;
  int error = slot->drive->WriteBackLost(paths);
  for (const DrivePath& path : paths) {
    std::string text{static_cast<char>('A' + drive), ':'};
    for (const std::string& name : path) text += "\\" + name;
    lost.push_back(text);
  }
  return ServiceResult(error);
}

bool DriveWritesAtOnce(int drive) {
  DriveSlot* slot = FindDrive(drive);
  return slot && slot->drive && slot->drive->WritesAtOnce();
}

int IsRemote(int drive, bool& remote) {
  remote = false;
  DriveSlot* slot = FindDrive(drive - 1);
  if (!slot) return ServiceResult(kErrorInvalidDrive);
  remote = slot->options.remote;
  return 0;
}

bool NetworkShellPresent() {
  for (const DriveSlot& slot : Platform().drives)
    if (slot.Configured() && slot.options.netware) return true;
  return false;
}

bool NetworkShellDrive(int drive) {
  DriveSlot* slot = FindDrive(drive - 1);
  return slot && slot->options.netware;
}

int AbsoluteDiskRead(int drive, uint32_t firstSector, uint32_t count, void* buffer, DiskForm form) {
  Drive* opened = nullptr;
  if (int error = UseDrive(drive, opened)) return ServiceResult(error);
  if (FaultDue("sector-read")) return ServiceResult(kErrorReadFault);
  return ServiceResult(opened->ReadSectors(firstSector, count, buffer, form));
}

int AbsoluteDiskWrite(int drive, uint32_t firstSector, uint32_t count, const void* buffer,
                      DiskForm form) {
  Drive* opened = nullptr;
  if (int error = UseDrive(drive, opened)) return ServiceResult(error);
  if (FaultDue("sector-write")) return ServiceResult(kErrorWriteFault);
  return ServiceResult(opened->WriteSectors(firstSector, count, buffer, form));
}

}  // namespace dos
