#include "copy/copy_behind.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "copy/copy_engine.h"
#include "copy/copy_progress.h"
#include "lib/path.h"
#include "lib/text.h"

namespace {

// The largest file written behind: larger ones take the usual way, which streams them.
constexpr uint64_t kLargestBehind = uint64_t{1} << 20;

// The source's bytes, to its end, which a short read finds: false where a read fails or the
// file grows past kLargestBehind.
bool ReadWhole(const char* path, uint64_t listedSize, std::vector<uint8_t>& data) {
  data.resize(static_cast<size_t>(listedSize) + 1);
  dos::Handle source = kNoHandle;
  if (dos::OpenFile(path, dos::Access::kRead, source) != 0) return false;
  // The source was only read: closing it has nothing to write out.
  std::unique_ptr<dos::Handle, void (*)(dos::Handle*)> closing(
      &source, [](dos::Handle* open) { (void)dos::CloseFile(*open); });
  size_t filled = 0;
  bool whole = false;
  for (;;) {
    if (filled == data.size() && filled > kLargestBehind) break;
    if (filled == data.size()) data.resize(std::min<size_t>(2 * filled, kLargestBehind + 1));
    size_t asked = std::min(data.size() - filled, kChunkBytes);
    ChunkResult read = ReadChunk(source, data.data() + filled, asked);
    filled += read.bytes;
    whole = read.error == kNothingRead || (read.error == 0 && read.bytes < asked);
    if (whole || read.error != 0) break;
  }
  data.resize(filled);
  return whole;
}

}  // namespace

bool MayCopyBehind(CopyRun& run) {
  const CopyOptions& o = run.options;
  bool watched = run.progress && run.progress->Watched();
  if (run.appending || o.listing || o.verify || o.backup || o.modified || o.copyAttributes ||
      o.everyDirectory || AnyIfModifier(o) || watched || run.entry.size > kLargestBehind ||
      CopyBufferSize() < kMinimumBuffer)
    return false;
  // Both drives are in use from the first file on.
  if (!run.writesBehind)
    run.writesBehind = dos::WritesBehind(UpperChar(run.sourcePath[0]) - 'A', DestinationDrive(run));
  return *run.writesBehind;
}

bool CopyBehind(CopyRun& run) {
  if (!CarriedLongName(run.sourcePath, run.destPath).empty()) return false;
  std::vector<uint8_t> data;
  // Where the host's memory runs short, the usual way copies in the program's own buffer.
  try {
    if (run.behind.size() == run.behind.capacity()) run.behind.reserve(2 * run.behind.size() + 64);
    if (!ReadWhole(run.sourcePath, run.entry.size, data)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (dos::WriteFileBehind(run.destPath, data, !run.options.touch, run.entry.date,
                           run.entry.time) != 0)
    return false;
  run.behind.push_back(BehindCopy{run.sourcePath, run.destPath, run.entry});
  return true;
}
