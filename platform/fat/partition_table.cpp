/*
 * Turns a drive's choice into the byte range of one volume. ChooseVolume goes by a given byte
 * offset first, then by a partition number, then by what LocateVolume finds in the first sector.
 * Both ways through the table gather the entries with ReadPartitions, primary ones before logical
 * ones, and hand the chosen one to CheckPlace. Results come back as text, where an empty string
 * means success.
 */
#include "platform/fat/partition_table.h"

#include <set>

#include "platform/services/byte_order.h"

namespace dos {

namespace {

constexpr uint8_t kGptProtective = 0xEE;
constexpr const char* kGptReason = "a GPT disk: only MBR partitions are supported";
constexpr size_t kTableOffset = 446;
constexpr int kMaxLogical = 128;

bool HasSignature(const uint8_t* sector) {
  return sector[510] == 0x55 && sector[511] == 0xAA;
}

bool IsGpt(const uint8_t* first) {
  for (int i = 0; i < 4; ++i)
    if (first[kTableOffset + 16 * i + 4] == kGptProtective) return true;
  return false;
}

std::string Number(int number) {
  return "partition " + std::to_string(number);
}

// The logical partitions of the extended partition at `base` (bytes), in chain order: those
// whose records are sound, and "" or what is wrong with the record after them.
std::string ReadChain(const ByteStore& store, uint64_t base, uint32_t sectorBytes,
                      std::vector<Partition>& partitions) {
  std::set<uint64_t> seen;
  uint64_t at = base;
  for (int number = 5; number < 5 + kMaxLogical; ++number) {
    uint8_t record[512];
    std::string which = "the extended boot record of " + Number(number) + " (sector " +
                        std::to_string(at / sectorBytes) + ")";
    // Each record's offset is remembered, so a link back to an earlier record ends the walk at
    // once.
    if (!seen.insert(at).second) return "the chain of logical partitions loops at " + which;
    if (at > store.size() || store.Read(at, record, sizeof record) != 0)
      return which + " lies outside the disk";
    if (!HasSignature(record)) return which + " has a bad signature (not 55 AA)";
    const uint8_t* own = record + kTableOffset;
    const uint8_t* next = own + 16;
    // An entry of type 0 adds no partition but still uses up its number: if the record for 5 is
    // empty, the next one is still 6.
    if (own[4] != 0)
      partitions.push_back({number, own[4], at + uint64_t{LoadLe32(own + 8)} * sectorBytes,
                            uint64_t{LoadLe32(own + 12)} * sectorBytes});
    if (!IsExtendedType(next[4])) return "";
    // Links count from the start of the extended partition, while a volume's start counts from its
    // own record. With the base at sector 100, a link of 50 leads to the record at sector 150, and
    // a volume 63 sectors into it starts at 213.
    at = base + uint64_t{LoadLe32(next + 8)} * sectorBytes;
  }
  return "the chain of logical partitions is longer than " + std::to_string(kMaxLogical);
}

// A partition that lies outside the medium or overlaps another is refused: writes to it
// would land in another volume or nowhere.
std::string CheckPlace(const Partition& chosen, const std::vector<Partition>& partitions,
                       uint64_t mediumSize) {
  // The offset is compared first so that the subtraction after it cannot wrap below zero.
  if (chosen.length == 0 || chosen.offset > mediumSize ||
      chosen.length > mediumSize - chosen.offset)
    return Number(chosen.number) + " lies outside the disk";
  for (const Partition& other : partitions) {
    if (other.number == chosen.number) continue;
    // A logical partition lies inside its extended partition by its nature.
    if (IsExtendedType(other.type) && chosen.number > 4) continue;
    // Ranges that merely touch are apart: one covering bytes 1000 to 1999 does not overlap one
    // that starts at 2000.
    bool apart = other.offset >= chosen.offset + chosen.length ||
                 chosen.offset >= other.offset + other.length;
    if (!apart)
      return "partitions " + std::to_string(std::min(chosen.number, other.number)) + " and " +
             std::to_string(std::max(chosen.number, other.number)) + " overlap";
  }
  return "";
}

std::string ChoosePartition(const ByteStore& store, const uint8_t* first, int number,
                            VolumePlace& place) {
  if (!HasSignature(first)) return "no partition table";
  std::vector<Partition> partitions;
  // A partition whose records are sound is usable, whatever follows them in the chain.
  std::string problem = ReadPartitions(store, first, store.sectorSize(), partitions);
  for (const Partition& partition : partitions) {
    if (partition.number != number) continue;
    if (IsExtendedType(partition.type))
      return Number(number) + " is an extended partition; its logical ones are 5 and on";
    // The place is filled in before the check, so after a refusal it still holds the refused
    // range; callers must go by the returned text.
    place = {partition.offset, partition.length};
    return CheckPlace(partition, partitions, store.size());
  }
  // A fault in the table is told only when the number was not found, since it may be why the
  // partition is absent.
  return problem.empty() ? "no " + Number(number) + " on the disk" : problem;
}

}  // namespace

bool IsExtendedType(uint8_t type) {
  return type == 0x05 || type == 0x0F || type == 0x85;
}

std::string ReadPartitions(const ByteStore& store, const uint8_t* first, uint32_t sectorBytes,
                           std::vector<Partition>& partitions) {
  partitions.clear();
  if (IsGpt(first)) return kGptReason;
  std::vector<uint64_t> extended;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* entry = first + kTableOffset + 16 * i;
    if (entry[4] == 0) continue;
    // Widened before multiplying: sector 8388608 of 512 bytes lies at 4 GiB, which no longer fits
    // in 32 bits.
    Partition partition{i + 1, entry[4], uint64_t{LoadLe32(entry + 8)} * sectorBytes,
                        uint64_t{LoadLe32(entry + 12)} * sectorBytes};
    partitions.push_back(partition);
    if (IsExtendedType(partition.type)) extended.push_back(partition.offset);
  }
  if (extended.size() > 1) {
    partitions.clear();
    return "more than one extended partition";
  }
  return extended.empty() ? "" : ReadChain(store, extended[0], sectorBytes, partitions);
}

std::string ChooseVolume(const ByteStore& store, const VolumeChoice& choice, VolumePlace& place) {
  uint8_t first[512];
  if (store.Read(0, first, sizeof first) != 0) return "image too small for a boot sector";
  place = VolumePlace{};
  if (choice.hasOffset) {
    place.offset = choice.offset;
    return choice.offset < store.size()
               ? ""
               : "offset " + std::to_string(choice.offset) + " lies outside the disk";
  }
  if (choice.partition) return ChoosePartition(store, first, choice.partition, place);
  std::string problem = LocateVolume(first, place);
  // The type bytes mean something only in a sector with the signature, so without it
  // LocateVolume's own reason stands.
  if (!problem.empty()) return HasSignature(first) && IsGpt(first) ? kGptReason : problem;
  if (place.offset == 0) return "";
  // The first FAT partition, counted in the medium's own sectors, and refused like a chosen
  // one when it lies outside the disk or overlaps another.
  std::vector<Partition> partitions;
  problem = ReadPartitions(store, first, store.sectorSize(), partitions);
  for (const Partition& partition : partitions) {
    // Sector numbers are compared, not bytes, because the place found so far is divided by 512
    // whatever the medium's sector size. With 4096-byte sectors, a place at 131072 and a partition
    // at 1048576 are both sector 256, and the partition's offset replaces the other.
    if (partition.number > 4 || partition.offset / store.sectorSize() != place.offset / 512)
      continue;
    place = {partition.offset, partition.length};
    return CheckPlace(partition, partitions, store.size());
  }
  // Reached when no primary entry starts there. A GPT disk, or one with two extended partitions,
  // yields no entries, so its reason comes out here.
  return problem;
}

}  // namespace dos
