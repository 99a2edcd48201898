/*
 * Presents a dynamic VHD as a flat run of bytes, though the file holds just the blocks written so
 * far. An offset is split into a block number and a place within it; the block table turns the
 * number into a file sector, where a bitmap precedes the data and tells which sectors are present.
 * Open loads footer, header and table, in that order, into a Disk, which stores opened on the same
 * medium share, so that an allocation by one is seen by the others. Writes either fill a block
 * already in the file or append a new one, and flush the data before the bits or table entry that
 * make it visible.
 */
#include "platform/fat/dynamic_vhd_store.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <utility>

#include "platform/fat/vhd_format.h"
#include "platform/services/dos_error.h"

namespace dos {

/// What the file says of its disk, shared by the stores of one process on it.
struct DynamicVhdStore::Disk {
  // Kept byte for byte as read, because Allocate writes it again behind each block it appends.
  std::array<uint8_t, kVhdFooterBytes> footer{};
  uint64_t diskBytes = 0;
  uint64_t tableOffset = 0;
  uint32_t blockBytes = 0;
  uint32_t bitmapBytes = 0;     // a block's bitmap, in whole sectors
  std::vector<uint32_t> table;  // each block's first sector in the file, or kVhdUnallocated
  uint64_t nextBlock = 0;       // where the next block allocated goes (the footer's place)
  std::map<uint32_t, std::vector<uint8_t>> bitmaps;  // of blocks read or written lately

  // Holds only for an allocated block: the marker kVhdUnallocated would be multiplied like a
  // sector number. The entry is widened first, since the byte offset can pass 32 bits.
  uint64_t BlockStart(uint32_t block) const { return uint64_t{table[block]} * 512; }
  uint64_t BlockData(uint32_t block) const { return BlockStart(block) + bitmapBytes; }
  std::map<uint32_t, std::vector<uint8_t>>::iterator Remember(uint32_t block,
                                                              std::vector<uint8_t> bitmap);
};

namespace {

constexpr uint64_t kSector = 512;
// At 4096 bytes a block has 8 sectors, which fill one bitmap byte; a smaller block would make the
// bitmap size come out as 0.
constexpr uint32_t kMinBlockBytes = 4096, kMaxBlockBytes = 256u << 20;
// Bitmaps kept at once: 4096 of 512 bytes cover 8 GiB of 2 MiB blocks.
constexpr size_t kMaxBitmaps = 4096;

uint64_t AlignUp(uint64_t value) {
  return (value + kSector - 1) / kSector * kSector;
}

// The highest bit of a byte stands for its lowest sector: sector 10 is in byte 1 under the mask
// 0x80 >> 2, or 0x20.
bool BitSet(const std::vector<uint8_t>& bitmap, uint32_t sector) {
  return bitmap[sector / 8] & (0x80 >> sector % 8);
}

// Weak pointers, so that the table and bitmaps go when the last store on the medium does, and the
// next Open reads the file afresh.
std::map<MediumId, std::weak_ptr<DynamicVhdStore::Disk>>& OpenDisks() {
  static std::map<MediumId, std::weak_ptr<DynamicVhdStore::Disk>> disks;
  return disks;
}

// The footer: its copy at offset 0 where it is whole, else the one at the end.
std::string ReadFooter(const ByteStore& file, DynamicVhdStore::Disk& disk) {
  uint8_t* footer = disk.footer.data();
  bool copy = file.Read(0, footer, kVhdFooterBytes) == 0 && IsVhdFooter(footer);
  if (!copy && (file.size() < kVhdFooterBytes ||
                file.Read(file.size() - kVhdFooterBytes, footer, kVhdFooterBytes) != 0 ||
                !IsVhdFooter(footer)))
    return "a dynamic VHD disk whose footer is damaged";
  // RecogniseDiskContainer passes over a copy at offset 0 that says fixed and goes by the footer
  // at the end, while the copy is preferred here, so the two can lead to different types.
  if (VhdGet(footer + kVhdDiskType, 4) != kVhdDynamic)
    return "a VHD disk whose footer and its copy at the start disagree";
  disk.diskBytes = VhdGet(footer + kVhdCurrentSize, 8);
  return "";
}

std::string ReadHeader(const ByteStore& file, DynamicVhdStore::Disk& disk) {
  const std::string damaged = "a dynamic VHD disk whose header is damaged";
  uint64_t at = VhdGet(disk.footer.data() + kVhdDataOffset, 8);
  uint8_t header[kVhdHeaderBytes];
  if (at > file.size() || file.Read(at, header, sizeof header) != 0) return damaged;
  if (std::memcmp(header, kVhdSparseCookie.data(), kVhdSparseCookie.size()) != 0 ||
      VhdGet(header + kVhdHeaderChecksum, 4) !=
          VhdChecksum(header, sizeof header, kVhdHeaderChecksum))
    return damaged;
  disk.tableOffset = VhdGet(header + kVhdTableOffset, 8);
  disk.blockBytes = static_cast<uint32_t>(VhdGet(header + kVhdBlockSize, 4));
  uint64_t entries = VhdGet(header + kVhdTableEntries, 4);
  // Zero passes this test too; the minimum size below turns it away.
  bool powerOfTwo = (disk.blockBytes & (disk.blockBytes - 1)) == 0;
  if (!powerOfTwo || disk.blockBytes < kMinBlockBytes || disk.blockBytes > kMaxBlockBytes)
    return damaged + " (block size " + std::to_string(disk.blockBytes) + ")";
  // The product cannot overflow: a 32-bit count times at most 2^28 stays within 2^60. The check
  // also lets Read and Write index the table with no test of their own, as an offset inside the
  // disk has an entry.
  if (entries * disk.blockBytes < disk.diskBytes)
    return damaged + " (its block table covers less than the disk)";
  // The first test keeps the subtraction in the second from wrapping below zero.
  if (disk.tableOffset > file.size() || entries * 4 > file.size() - disk.tableOffset)
    return damaged + " (its block table lies outside the file)";
  // One bit a sector, rounded up to a sector: a 2 MiB block has 4096 sectors and needs exactly 512
  // bytes, while a 4096-byte block needs 1 byte and still takes 512.
  disk.bitmapBytes = static_cast<uint32_t>(AlignUp(disk.blockBytes / kSector / 8));
  disk.table.assign(entries, 0);
  return "";
}

// The table, each block checked to lie in the file, clear of the table and of each other;
// the place of the next block after all of them.
std::string ReadTable(const ByteStore& file, DynamicVhdStore::Disk& disk) {
  std::vector<uint8_t> bytes(disk.table.size() * 4);
  if (file.Read(disk.tableOffset, bytes.data(), bytes.size()) != 0)
    return "a dynamic VHD disk whose block table cannot be read";
  uint64_t blockTotal = uint64_t{disk.bitmapBytes} + disk.blockBytes;
  uint64_t tableEnd = AlignUp(disk.tableOffset + bytes.size());
  std::vector<std::pair<uint64_t, uint32_t>> starts;
  for (uint32_t block = 0; block < disk.table.size(); ++block) {
    disk.table[block] = static_cast<uint32_t>(VhdGet(bytes.data() + size_t{block} * 4, 4));
    if (disk.table[block] == kVhdUnallocated) continue;
    starts.emplace_back(disk.BlockStart(block), block);
  }
  // In file order one pass finds every overlap: a block must start no earlier than the end of the
  // one before, and the first no earlier than the end of the table. Two entries naming the same
  // sector fail here as well.
  std::sort(starts.begin(), starts.end());
  disk.nextBlock = tableEnd;
  for (const auto& [start, block] : starts) {
    if (start < disk.nextBlock || start > file.size() || blockTotal > file.size() - start)
      return "a dynamic VHD disk whose block table is damaged (block " + std::to_string(block) +
             " lies outside the file or over another block)";
    disk.nextBlock = start + blockTotal;
  }
  // Past whatever an allocation that was cut short left at the end, so that the footer
  // written after the next block ends the file.
  uint64_t tail = kVhdFooterBytes + blockTotal;
  // An allocation at S that stopped before its table entry left the file S + blockTotal + 512
  // bytes long, so taking off the tail gives S again and the retry reuses the space. In a file
  // that ends normally the result falls before the end of the last block, and max keeps that end.
  if (file.size() > tail) disk.nextBlock = std::max(disk.nextBlock, AlignUp(file.size() - tail));
  // Matters when Reclaim loads into a Disk already in use: bitmaps read earlier may no longer
  // match the file.
  disk.bitmaps.clear();
  return "";
}

std::string Load(const ByteStore& file, DynamicVhdStore::Disk& disk) {
  std::string problem = ReadFooter(file, disk);
  if (problem.empty()) problem = ReadHeader(file, disk);
  if (problem.empty()) problem = ReadTable(file, disk);
  return problem;
}

}  // namespace

// Empties the whole cache when it is full, so a bitmap pointer got earlier from Bitmap may dangle
// after this call.
std::map<uint32_t, std::vector<uint8_t>>::iterator DynamicVhdStore::Disk::Remember(
    uint32_t block, std::vector<uint8_t> bitmap) {
  if (bitmaps.size() >= kMaxBitmaps) bitmaps.clear();
  return bitmaps.insert_or_assign(block, std::move(bitmap)).first;
}

std::unique_ptr<DynamicVhdStore> DynamicVhdStore::Open(std::unique_ptr<ByteStore> file,
                                                       std::optional<MediumId> medium,
                                                       std::string& problem) {
  std::shared_ptr<Disk> disk;
  // Without a medium the Disk stays private to this store. With one, a live Disk is used as it
  // stands and the file is not read again.
  if (medium) disk = OpenDisks()[*medium].lock();
  if (!disk) {
    disk = std::make_shared<Disk>();
    problem = Load(*file, *disk);
    if (!problem.empty()) return nullptr;
    if (medium) OpenDisks()[*medium] = disk;
  }
  return std::unique_ptr<DynamicVhdStore>(new DynamicVhdStore(std::move(file), disk));
}

DynamicVhdStore::DynamicVhdStore(std::unique_ptr<ByteStore> file, std::shared_ptr<Disk> disk)
    : file_(std::move(file)), disk_(std::move(disk)) {}

DynamicVhdStore::~DynamicVhdStore() = default;

uint64_t DynamicVhdStore::size() const {
  return disk_->diskBytes;
}

// Loads into the shared Disk itself, so the other stores on this medium see the new table too.
int DynamicVhdStore::Reclaim() {
  if (int error = file_->Reclaim()) return error;
  return Load(*file_, *disk_).empty() ? 0 : kErrorReadFault;
}

// The pointer leads into the shared cache and lasts until Remember next empties or replaces it.
// Asking again for the same block finds it there and leaves the pointer good.
int DynamicVhdStore::Bitmap(uint32_t block, std::vector<uint8_t>*& bitmap) const {
  auto known = disk_->bitmaps.find(block);
  if (known == disk_->bitmaps.end()) {
    std::vector<uint8_t> bytes(disk_->bitmapBytes);
    if (int error = file_->Read(disk_->BlockStart(block), bytes.data(), bytes.size())) return error;
    known = disk_->Remember(block, std::move(bytes));
  }
  bitmap = &known->second;
  return 0;
}

int DynamicVhdStore::ReadInBlock(uint32_t block, uint32_t at, uint8_t* buffer, size_t count) const {
  if (disk_->table[block] == kVhdUnallocated) return std::memset(buffer, 0, count), 0;
  if (int error = file_->Read(disk_->BlockData(block) + at, buffer, count)) return error;
  std::vector<uint8_t>* bitmap = nullptr;
  if (int error = Bitmap(block, bitmap)) return error;
  // Sectors whose bit is clear read as zeros, whatever the file holds there. With at 700 and count
  // 1000 the parts are 324, 512 and 164 bytes, in sectors 1 to 3.
  for (uint64_t done = 0; done < count;) {
    uint32_t sector = static_cast<uint32_t>((at + done) / kSector);
    size_t part = std::min<uint64_t>(count - done, (sector + 1) * kSector - (at + done));
    if (!BitSet(*bitmap, sector)) std::memset(buffer + done, 0, part);
    done += part;
  }
  return 0;
}

int DynamicVhdStore::Read(uint64_t offset, void* buffer, size_t count) const {
  // Compared by subtraction, because offset + count could wrap.
  if (offset > size() || count > size() - offset) return kErrorReadFault;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    auto block = static_cast<uint32_t>(offset / disk_->blockBytes);
    auto at = static_cast<uint32_t>(offset % disk_->blockBytes);
    size_t part = std::min<uint64_t>(count, disk_->blockBytes - at);
    if (int error = ReadInBlock(block, at, bytes, part)) return error;
    bytes += part, offset += part, count -= part;
  }
  return 0;
}

int DynamicVhdStore::Write(uint64_t offset, const void* buffer, size_t count) {
  if (readOnly()) return kErrorWriteProtect;
  if (offset > size() || count > size() - offset) return kErrorSeek;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    auto block = static_cast<uint32_t>(offset / disk_->blockBytes);
    auto at = static_cast<uint32_t>(offset % disk_->blockBytes);
    // With 2 MiB blocks, 1000 bytes at offset 2097000 become 152 bytes at the end of block 0 and
    // 848 at the start of block 1. If the second part fails, the first stays written.
    size_t part = std::min<uint64_t>(count, disk_->blockBytes - at);
    int error = disk_->table[block] == kVhdUnallocated ? Allocate(block, at, bytes, part)
                                                       : WriteInBlock(block, at, bytes, part);
    if (error) return error;
    bytes += part, offset += part, count -= part;
  }
  return 0;
}

int DynamicVhdStore::WriteInBlock(uint32_t block, uint32_t at, const uint8_t* bytes, size_t count) {
  std::vector<uint8_t>* bitmap = nullptr;
  if (int error = Bitmap(block, bitmap)) return error;
  // Needs a count of at least 1, which the loop in Write ensures. At 700, 1000 bytes touch sectors
  // 1 to 3.
  uint32_t first = at / kSector, last = static_cast<uint32_t>((at + count - 1) / kSector);
  bool present = true;
  for (uint32_t sector = first; sector <= last; ++sector)
    present = present && BitSet(*bitmap, sector);
  if (present) return file_->Write(disk_->BlockData(block) + at, bytes, count);
  // Sectors not yet in the block: written whole (zeros where the write leaves them), then
  // their bits.
  uint32_t from = first * kSector, to = (last + 1) * kSector;
  std::vector<uint8_t> sectors(to - from);
  // Fetches what surrounds the new bytes, so sectors already present keep their contents. The
  // block's bitmap is cached by now, so this call does not invalidate `bitmap`.
  if (int error = ReadInBlock(block, from, sectors.data(), sectors.size())) return error;
  std::memcpy(sectors.data() + (at - from), bytes, count);
  if (int error = file_->Write(disk_->BlockData(block) + from, sectors.data(), sectors.size()))
    return error;
  // The data must be down before its bits: a crash between them would otherwise expose whatever
  // the file held in those sectors.
  if (int error = file_->Flush()) return error;
  for (uint32_t sector = first; sector <= last; ++sector)
    (*bitmap)[sector / 8] |= static_cast<uint8_t>(0x80 >> sector % 8);
  // Only the bitmap sectors that changed are written: for sector 5000, bit byte 625, that is bytes
  // 512 to 1023.
  uint32_t bitmapFrom = first / 8 / kSector * kSector;
  uint32_t bitmapTo = static_cast<uint32_t>(AlignUp(last / 8 + 1));
  return file_->Write(disk_->BlockStart(block) + bitmapFrom, bitmap->data() + bitmapFrom,
                      bitmapTo - bitmapFrom);
}

int DynamicVhdStore::Allocate(uint32_t block, uint32_t at, const uint8_t* bytes, size_t count) {
  uint64_t start = disk_->nextBlock;
  uint64_t end = start + disk_->bitmapBytes + disk_->blockBytes;
  // Sector numbers must stay below the marker for an unallocated block, or a table entry could be
  // mistaken for it.
  if (end / kSector >= kVhdUnallocated) return kErrorDiskFull;
  if (int error = file_->Extend(end + kVhdFooterBytes)) return error;
  // The file ends in its footer whatever part of the allocation is done.
  if (int error = file_->Write(end, disk_->footer.data(), kVhdFooterBytes)) return error;
  // The new block starts where the old footer normally lies and overwrites it, so the new footer
  // has to be down first.
  if (int error = file_->Flush()) return error;
  std::vector<uint8_t> data(disk_->blockBytes, 0);
  std::memcpy(data.data() + at, bytes, count);
  if (int error = file_->Write(start + disk_->bitmapBytes, data.data(), data.size())) return error;
  std::vector<uint8_t> bitmap(disk_->bitmapBytes, 0);
  // The block is written whole, zeros included, so all its sectors count as present and later
  // writes to it skip the bitmap.
  std::fill_n(bitmap.begin(), disk_->blockBytes / kSector / 8, 0xFF);
  if (int error = file_->Write(start, bitmap.data(), bitmap.size())) return error;
  if (int error = file_->Flush()) return error;
  // Moved on before the table is written: should that write fail, the next allocation goes behind
  // this space and does not reuse it.
  disk_->nextBlock = end;
  // The table's sector that holds the entry, as the table now is.
  disk_->table[block] = static_cast<uint32_t>(start / kSector);
  // For block 200, entry byte 800, this is 512: entries 128 to 255 are written, or fewer where the
  // table ends sooner.
  uint64_t first = uint64_t{block} * 4 / kSector * kSector;
  uint64_t length = std::min<uint64_t>(kSector, disk_->table.size() * 4 - first);
  std::vector<uint8_t> sector(length);
  for (uint64_t i = 0; i < length; i += 4)
    VhdPut(sector.data() + i, 4, disk_->table[(first + i) / 4]);
  if (int error = file_->Write(disk_->tableOffset + first, sector.data(), sector.size())) {
    // Puts the shared table back, so that reads give zeros again and a later write allocates anew.
    disk_->table[block] = kVhdUnallocated;
    return error;
  }
  disk_->Remember(block, std::move(bitmap));
  return 0;
}

}  // namespace dos
