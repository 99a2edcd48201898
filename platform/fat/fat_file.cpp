#include "platform/fat/fat_file.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "platform/services/dos_error.h"
#include "platform/services/dos_time.h"

namespace dos {

FatFile::FatFile(std::shared_ptr<FatVolume> volume, std::shared_ptr<FileNode> node, Access access)
    : volume_(std::move(volume)), node_(std::move(node)), access_(access) {}

FatFile::~FatFile() {
  // The services close every handle they hand out and report the result; a handle that is
  // destroyed open belongs to a program that is ending, with nobody left to tell.
  (void)Close();
}

int FatFile::ClusterAt(uint32_t index, uint32_t& cluster) {
  // A chain that ends early or loops holds fewer clusters than its size needs.
  if (node_->startCluster == 0 || index >= node_->chainLength) return kErrorGeneralFailure;
  uint32_t at = 0, current = node_->startCluster;
  // The FAT links only lead forward, so the cursor helps only at or before `index`: from 5, index
  // 7 takes two steps, but index 3 is walked from the start cluster again.
  if (cursorCluster_ && cursorIndex_ <= index) at = cursorIndex_, current = cursorCluster_;
  for (; at < index; ++at) {
    uint32_t next = 0;
    if (volume_->fat().Next(current, next) != ChainStep::kNext) return kErrorGeneralFailure;
    current = next;
  }
  if (!volume_->geometry().IsDataCluster(current)) return kErrorGeneralFailure;
  cursorIndex_ = index, cursorCluster_ = current;
  cluster = current;
  return 0;
}

// Moves `count` bytes between the file at `position` and `in` (read) or `out` (write), one
// run of consecutive clusters at a time.
int FatFile::Transfer(uint64_t position, uint8_t* in, const uint8_t* out, size_t count,
                      size_t& done) {
  const FatGeometry& g = volume_->geometry();
  uint64_t clusterBytes = g.ClusterBytes();
  done = 0;
  while (done < count) {
    uint64_t at = position + done;
    uint32_t index = static_cast<uint32_t>(at / clusterBytes);
    uint32_t first = 0;
    if (int error = ClusterAt(index, first)) return error;
    uint64_t run = clusterBytes - at % clusterBytes;
    uint32_t last = first, next = 0;
    while (run < count - done && index + 1 < node_->chainLength &&
           volume_->fat().Next(last, next) == ChainStep::kNext && next == last + 1) {
      run += clusterBytes, last = next;
      cursorIndex_ = ++index, cursorCluster_ = last;
    }
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(run, count - done));
    uint64_t volumeOffset = uint64_t{g.ClusterSector(first)} * g.bytesPerSector + at % clusterBytes;
    // Past the file's new end, the rest of its last cluster holds nothing.
    uint64_t end = at + chunk;
    size_t slack = done + chunk == count && end >= node_->size
                       ? static_cast<size_t>((clusterBytes - end % clusterBytes) % clusterBytes)
                       : 0;
    int error = in ? volume_->ReadData(volumeOffset, in + done, chunk)
                   : volume_->WriteData(volumeOffset, out + done, chunk, slack);
    if (error) return error;
    done += chunk;
  }
  return 0;
}

// Lengthens the chain toward `bytes` as far as free clusters go; returns the bytes it holds.
uint64_t FatFile::Grow(uint64_t bytes) {
  uint64_t clusterBytes = volume_->geometry().ClusterBytes();
  // Rounds up to whole clusters: 5000 bytes in 2048-byte clusters need 3, and the chain then holds
  // 6144.
  uint64_t needed = (bytes + clusterBytes - 1) / clusterBytes;
  while (node_->chainLength < needed) {
    uint32_t cluster = volume_->fat().Allocate(node_->lastCluster);
    if (cluster == 0) break;
    if (node_->startCluster == 0) node_->startCluster = cluster;
    node_->lastCluster = cluster;
    ++node_->chainLength;
    node_->changed = true;
  }
  return node_->chainLength * clusterBytes;
}

// Writes zeros over [from, to) of the file as far as the chain goes; `reached` is the end.
int FatFile::ZeroFill(uint64_t from, uint64_t to, uint64_t& reached) {
  // When clusters run out, `end` falls short of `to` and the result is still 0, so callers compare
  // `reached` with what they asked for.
  uint64_t end = std::min(to, Grow(to));
  std::vector<uint8_t> zeros(
      static_cast<size_t>(std::min<uint64_t>(end - std::min(from, end), 65536)));
  reached = from;
  while (reached < end) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(zeros.size(), end - reached)), done = 0;
    int error = Transfer(reached, nullptr, zeros.data(), chunk, done);
    reached += done;
    if (error) return error;
  }
  return 0;
}

int FatFile::Read(void* buffer, size_t count, size_t& done) {
  done = 0;
  if (closed_) return kErrorInvalidHandle;
  if (access_ == Access::kWrite) return kErrorAccessDenied;
  // At or past the end of the file a read succeeds with no bytes.
  if (position_ >= node_->size) return 0;
  size_t wanted = static_cast<size_t>(std::min<uint64_t>(count, node_->size - position_));
  int error = Transfer(position_, static_cast<uint8_t*>(buffer), nullptr, wanted, done);
  position_ += done;
  // An error after some bytes have moved is held back; the position then stands at the bytes that
  // failed, where the next read starts.
  return done > 0 ? 0 : error;
}

int FatFile::Write(const void* buffer, size_t count, size_t& done) {
  done = 0;
  if (closed_) return kErrorInvalidHandle;
  if (access_ == Access::kRead) return kErrorAccessDenied;
  if (volume_->readOnly()) return kErrorWriteProtect;
  if (node_->damaged) return kErrorGeneralFailure;
  // By DOS convention a write of no bytes sets the file's length to the current position, cutting
  // or extending it.
  if (count == 0) return SetLength(position_);
  if (position_ >= kMaxFatFileSize) return 0;
  count = static_cast<size_t>(std::min<uint64_t>(count, kMaxFatFileSize - position_));
  // Seek may have left the position past the end. The gap is zeroed first, so that it does not
  // show what its clusters held before.
  if (position_ > node_->size) {
    uint64_t reached = 0;
    int error = ZeroFill(node_->size, position_, reached);
    node_->size = static_cast<uint32_t>(std::max<uint64_t>(node_->size, reached));
    node_->changed = node_->written = true;
    // With no room to fill the gap, the write reports success with `done` at 0.
    if (error || reached < position_) return error;
  }
  uint64_t capacity = Grow(position_ + count);
  // A full volume shortens the write instead of failing it: at position 4000 with a capacity of
  // 6144, 2144 of 3000 bytes fit. The inner min keeps the subtraction from wrapping when the
  // position lies beyond the capacity.
  size_t fits =
      static_cast<size_t>(std::min<uint64_t>(count, capacity - std::min(capacity, position_)));
  int error = Transfer(position_, nullptr, static_cast<const uint8_t*>(buffer), fits, done);
  position_ += done;
  node_->size = static_cast<uint32_t>(std::max<uint64_t>(node_->size, position_));
  node_->changed = node_->written = true;
  return done > 0 ? 0 : error;
}

int FatFile::SetLength(uint64_t length) {
  length = std::min(length, kMaxFatFileSize);
  if (length < node_->size) return Cut(static_cast<uint32_t>(length));
  if (length == node_->size) return 0;
  uint64_t reached = 0;
  int error = ZeroFill(node_->size, length, reached);
  node_->size = static_cast<uint32_t>(reached);
  node_->changed = node_->written = true;
  return error;
}

// Shortens the file: the entry is rewritten first, then the clusters it gave up are freed.
int FatFile::Cut(uint32_t length) {
  uint32_t keep =
      static_cast<uint32_t>((uint64_t{length} + volume_->geometry().ClusterBytes() - 1) /
                            volume_->geometry().ClusterBytes());
  // The old start is kept here because the node's own is cleared before FreeChain needs it.
  uint32_t oldStart = node_->startCluster, lastKept = 0;
  if (keep > 0) {
    // Looked up before the node changes, so a broken chain leaves the file's length as it was.
    if (int error = ClusterAt(keep - 1, lastKept)) return error;
  }
  node_->size = length;
  if (keep == 0) node_->startCluster = 0;
  node_->changed = node_->written = true;
  if (int error = WriteEntry()) return error;
  FatTable& fat = volume_->fat();
  uint32_t rest = 0;
  int error = 0;
  if (keep == 0) {
    error = volume_->FreeChain(oldStart);
  } else if (fat.Next(lastKept, rest) == ChainStep::kNext) {
    // The entry's new size, then the chain's new end, reach the image before the clusters
    // after it are freed.
    if (int flushError = volume_->Flush()) return flushError;
    fat.Set(lastKept, fat.EndMark());
    error = volume_->FreeChain(rest);
  }
  // Grow appends after lastCluster and counts from chainLength, so both must match the shortened
  // chain.
  node_->lastCluster = lastKept;
  node_->chainLength = keep;
  // The cursor may stand on a freed cluster; 0 makes ClusterAt start over from the first one.
  cursorCluster_ = 0;
  return error;
}

int FatFile::WriteEntry() {
  FatEntry entry;
  if (int error = volume_->ReadEntry(node_->slot, entry)) return error;
  if (node_->written && !node_->stampSet)
    DosStampFromTime(std::time(nullptr), node_->date, node_->time);
  entry.setStartCluster(node_->startCluster, volume_->geometry().type);
  entry.setSize(node_->size);
  entry.setStamp(node_->date, node_->time);
  if (node_->written) entry.setAttribute(entry.attribute() | kAttrArchive);
  volume_->NoteFileWrite(node_->path, node_->slot.sector);
  if (int error = volume_->WriteEntry(node_->slot, entry)) return error;
  node_->changed = false;
  return 0;
}

int FatFile::Seek(int64_t offset, SeekOrigin origin, uint64_t& position) {
  if (closed_) return kErrorInvalidHandle;
  int64_t base = origin == SeekOrigin::kStart     ? 0
                 : origin == SeekOrigin::kCurrent ? static_cast<int64_t>(position_)
                                                  : static_cast<int64_t>(node_->size);
  // A position before the start is refused and the old one kept: in a 100-byte file, -100 from the
  // end gives 0 and -101 fails. Positions past the end are allowed and take no clusters until a
  // write.
  if (offset < 0 && -offset > base) return kErrorSeek;
  position_ = position = static_cast<uint64_t>(base + offset);
  return 0;
}

int FatFile::Length(uint64_t& length) {
  if (closed_) return kErrorInvalidHandle;
  length = node_->size;
  return 0;
}

int FatFile::SetDateTime(uint16_t date, uint16_t time) {
  if (closed_) return kErrorInvalidHandle;
  if (volume_->readOnly()) return kErrorWriteProtect;
  node_->date = date, node_->time = time;
  // Only marks the node; the stamp reaches the entry with the next WriteEntry. `written` stays as
  // it is, so a new stamp alone does not set the archive attribute.
  node_->stampSet = node_->changed = true;
  return 0;
}

int FatFile::Close() {
  if (closed_) return 0;
  // Set before the node is released: the other methods test it before they touch node_, and the
  // destructor's Close after an explicit one returns at once.
  closed_ = true;
  int error = node_->changed ? WriteEntry() : 0;
  node_.reset();  // the file counts as open only while some handle holds its node
  return error;
}

}  // namespace dos
