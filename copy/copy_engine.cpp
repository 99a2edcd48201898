#include "copy/copy_engine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lib/failure_report.h"
#include "lib/listing.h"
#include "platform/process/process.h"
#include "platform/services/dos_error.h"
#include "platform/services/fault_hook.h"
#include "platform/services/shown_text.h"

namespace {

// At or above this buffer size the verification area is one whole chunk.
constexpr uint64_t kWholeChunkSplit = 133072;
// What one transfer inside the host moves at most.
constexpr size_t kTransferBytes = size_t{1} << 30;

// The two files of one copy.
struct CopyPaths {
  const char* source;
  const char* destination;
  CopyProgress* progress;  // or nullptr
  uint64_t listedSize;     // the source's size as its directory listed it; 0: not known
};

// While a person watches, the host moves the bytes in pieces small enough for the line to
// follow them.
constexpr size_t kWatchedTransferBytes = size_t{64} << 20;

// The copy buffer, returned to the program's memory however the call ends.
class CopyBuffer {
 public:
  explicit CopyBuffer(size_t size) : data_(static_cast<uint8_t*>(dos::AllocateMemory(size))) {}
  ~CopyBuffer() {
    if (data_) dos::ReleaseMemory(data_);
  }
  CopyBuffer(const CopyBuffer&) = delete;
  CopyBuffer& operator=(const CopyBuffer&) = delete;
  uint8_t* data() const { return data_; }

 private:
  uint8_t* data_;
};

// A failed end test counts as not at the end, so that the read reports the error.
bool SourceAtEnd(dos::Handle source) {
  bool atEnd = false;
  return dos::FileAtEnd(source, atEnd) == 0 && atEnd;
}

// Fills `capacity` bytes of `area` from the source, chunk by chunk, until a short read or the
// source's end: 0, or -1 after the message (`filled` then counts what came before the error).
// With `fresh` (nothing read yet) the first read finds an empty source's end itself, so that a
// host is not asked for the size of a file that one read takes whole.
[[nodiscard]] int FillArea(const CopyPaths& paths, dos::Handle source, uint8_t* area,
                           size_t capacity, size_t& filled, bool fresh = false) {
  filled = 0;
  size_t last = kChunkBytes;
  while (filled < capacity && last == kChunkBytes) {
    if (!fresh && SourceAtEnd(source)) return 0;
    ChunkResult n = ReadChunk(source, area + filled, std::min(capacity - filled, kChunkBytes));
    if (fresh && n.error == kNothingRead) return 0;
    fresh = false;
    if (n.error != 0) {
      ReportFailure("Read error on ", paths.source, n.error);
      return -1;
    }
    filled += n.bytes;
    last = n.bytes;
  }
  return 0;
}

void TellCopied(const CopyPaths& paths, uint64_t bytes) {
  if (paths.progress) paths.progress->Copied(bytes);
}

// After a failed write: the destination is closed and deleted. Always 1 (retryable).
[[nodiscard]] int AbandonDestination(const CopyPaths& paths, dos::Handle& destination) {
  // The write has failed and is reported; the file is deleted next, whatever the close did.
  (void)dos::CloseFile(destination);
  destination = kNoHandle;
  if (dos::DeleteFile(paths.destination) != 0)
    ReportFailure("Can't delete ", paths.destination, dos::DosError());
  else
    std::fputs("File deleted.\n", stderr);
  return 1;
}

// Writes `count` bytes of `buffer` to the destination: 0, or 1 after the failure's messages.
[[nodiscard]] int Drain(const CopyPaths& paths, dos::Handle& destination, const uint8_t* buffer,
                        size_t count) {
  size_t done = 0;
  while (done < count) {
    ChunkResult n = WriteChunk(destination, buffer + done, std::min(count - done, kChunkBytes));
    if (n.error != 0)
      ReportFailure("Error writing ", paths.destination, n.error);
    else if (n.bytes == 0)
      std::fprintf(stderr, "Error writing %s: Disk full\n",
                   dos::ShownText(paths.destination).c_str());
    if (n.error != 0 || n.bytes == 0) return AbandonDestination(paths, destination);
    done += n.bytes;
    TellCopied(paths, n.bytes);
  }
  return 0;
}

// Compares `count` source bytes at `expected` with what the destination reads back; `offset`
// counts the equal bytes. 0, or 1 after the message.
[[nodiscard]] int CompareBack(const CopyPaths& paths, dos::Handle destination,
                              const uint8_t* expected, size_t count, uint8_t* readBack,
                              uint64_t& offset) {
  size_t done = 0;
  while (done < count) {
    ChunkResult read = ReadChunk(destination, readBack, std::min(count - done, kChunkBytes));
    if (read.error != 0) {
      ReportFailure("Read error on ", paths.destination, read.error);
      return 1;
    }
    size_t n = read.bytes;
    if (std::memcmp(readBack, expected + done, n) != 0) {
      offset += std::mismatch(readBack, readBack + n, expected + done).first - readBack;
      std::fprintf(stderr, "Verify mismatch in %s at byte %s\n",
                   dos::ShownText(paths.destination).c_str(), GroupDigits(offset));
      return 1;
    }
    done += n;
    offset += n;
    if (paths.progress) paths.progress->Verified(static_cast<uint64_t>(n));
  }
  return 0;
}

// Reads the source again and compares it with the destination from `start`: 0, 1 or -1.
[[nodiscard]] int Verify(const CopyPaths& paths, dos::Handle source, dos::Handle destination,
                         uint64_t start, uint8_t* buffer, size_t size) {
  uint64_t ignored = 0;
  if (dos::SeekFile(source, 0, dos::SeekOrigin::kStart, ignored) != 0) {
    ReportFailure("Read error on ", paths.source, dos::DosError());
    return -1;
  }
  if (dos::SeekFile(destination, start, dos::SeekOrigin::kStart, ignored) != 0) {
    ReportFailure("Read error on ", paths.destination, dos::DosError());
    return 1;
  }
  size_t verifyBytes = size >= kWholeChunkSplit ? kChunkBytes : size / 2;
  size_t sourceBytes = size - verifyBytes;
  uint8_t* readBack = buffer + sourceBytes;
  uint64_t offset = 0;
  int result = 0;
  while (result == 0 && !SourceAtEnd(source)) {
    size_t filled = 0;
    result = FillArea(paths, source, buffer, sourceBytes, filled);
    if (result == 0) result = CompareBack(paths, destination, buffer, filled, readBack, offset);
  }
  return result;
}

// Lets the platform move the bytes inside the host while it can. Whatever it refuses or fails
// on (a full disk, a read error) is left to the buffered passes, which go on from there and
// report it as they would have.
// `moved`: some bytes moved.
void TransferInHost(const CopyPaths& paths, dos::Handle source, dos::Handle destination,
                    bool& moved) {
  size_t piece =
      paths.progress && paths.progress->Watched() ? kWatchedTransferBytes : kTransferBytes;
  // The first transfer comes before any question about the end: a destination that moves
  // nothing inside the host refuses it at once.
  size_t done = 0;
  moved = false;
  do {
    if (dos::TransferFile(source, destination, piece, done) != 0) return;
    moved = true;
    TellCopied(paths, done);
  } while (done != 0 && !SourceAtEnd(source));
}

// The copy passes: fill the whole buffer, drain it, until the source ends. 0, 1 or -1.
// A source listed shorter than one chunk is read and written: for so few bytes that costs the
// host less than moving them itself, and the short read finds the end without asking the host
// for the size. The listing only chooses the way: the passes go on to the source's real end.
[[nodiscard]] int CopyPasses(const CopyPaths& paths, dos::Handle source, dos::Handle& destination,
                             uint8_t* buffer, size_t size) {
  bool moved = false;
  bool small = paths.listedSize != 0 && paths.listedSize < kChunkBytes;
  if (!small) TransferInHost(paths, source, destination, moved);
  int result = 0;
  bool fresh = !moved;
  while (result == 0 && (fresh || !SourceAtEnd(source))) {
    size_t filled = 0;
    result = FillArea(paths, source, buffer, size, filled, fresh);
    fresh = false;
    int drained = Drain(paths, destination, buffer, filled);
    if (drained != 0) result = drained;
  }
  return result;
}

// Removes what this call wrote: the destination is cut off at `start` (if it is still open).
void CutBack(dos::Handle destination, uint64_t start) {
  if (destination == kNoHandle) return;
  uint64_t ignored = 0;
  size_t done = 0;
  // The copy's own failure is reported already; a cut that fails leaves the bytes written.
  if (dos::SeekFile(destination, start, dos::SeekOrigin::kStart, ignored) == 0)
    (void)dos::WriteFile(destination, nullptr, 0, done);
}

}  // namespace

uint64_t CopyBufferSize() {
  uint64_t size = dos::LargestFreeBlock() & ~uint64_t{15};
  if (size > 16) size -= 16;
  return std::min(size, kBufferCap);
}

ChunkResult ReadChunk(dos::Handle handle, uint8_t* position, size_t count) {
  size_t done = 0;
  if (dos::ReadFile(handle, position, count, done) != 0) return {0, dos::DosError()};
  if (done == 0) return {0, kNothingRead};
  return {done, 0};
}

ChunkResult WriteChunk(dos::Handle handle, const uint8_t* position, size_t count) {
  // A slow disk, for the tests of what a person watching a long copy sees.
  if (dos::FaultPlanned("slow-write")) usleep(10000);
  size_t done = 0;
  if (dos::WriteFile(handle, position, count, done) != 0) return {0, dos::DosError()};
  return {done, 0};
}

void RequireCopyBuffer() {
  uint64_t size = CopyBufferSize();
  if (size >= kMinimumBuffer) return;
  std::printf("Buffer size: %s\n", GroupDigits(size));
  std::fprintf(stderr, "REPLIX Error: Need at least %dkb free memory\n", 4);
  dos::EndProgram(4);
}

CopyResult CopyFileData(const char* sourcePath, uint64_t listedSize, const char* destPath,
                        dos::Handle& destination, const CopyOptions& options,
                        CopyProgress* progress) {
  RequireCopyBuffer();
  uint64_t size = CopyBufferSize();
  CopyBuffer buffer(size);
  if (!buffer.data()) {
    std::fputs("Memory allocation error\n", stderr);
    dos::EndProgram(4);
  }
  uint64_t start = 0;
  // Asking an open handle where it stands moves nothing and cannot fail.
  (void)dos::SeekFile(destination, 0, dos::SeekOrigin::kCurrent, start);
  const CopyPaths paths{sourcePath, destPath, progress, listedSize};
  dos::Handle source = kNoHandle;
  if (dos::OpenFile(sourcePath, dos::Access::kRead, source) != 0) {
    ReportFailure("Can't read ", sourcePath, dos::DosError());
    CutBack(destination, start);
    return CopyResult::kEndOfRun;
  }
  if (progress) {
    uint64_t length = 0;
    // A length that cannot be known shows as 0; the copy itself finds the source's end. Only
    // a line that someone watches shows it.
    if (progress->Watched()) (void)dos::FileLength(source, length);
    progress->StartFile(sourcePath, length, options.verify);
  }
  int result = CopyPasses(paths, source, destination, buffer.data(), size);
  if (result == 0 && options.verify)
    result = Verify(paths, source, destination, start, buffer.data(), size);
  // The source was only read: closing it has nothing to write out.
  (void)dos::CloseFile(source);
  if (progress) progress->EndFile();
  if (result == 0) return CopyResult::kDone;
  CutBack(destination, start);
  return result < 0 || AnyIfModifier(options) ? CopyResult::kEndOfRun : CopyResult::kRetry;
}
