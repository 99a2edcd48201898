/*
 * Converts between cluster numbers, FAT entry values and the raw bytes that hold them, for all
 * three entry widths, and reads and writes the fields of the FSInfo sector. The functions keep no
 * state and check no bounds. A caller finds an entry with FatEntryOffset, supplies FatEntrySpan
 * bytes from there, and passes the same type and cluster to the decoder or encoder, since a 12-bit
 * entry's place in its bytes depends on the cluster's parity.
 */
#include "platform/fat/fat_layout.h"

#include "platform/services/byte_order.h"

namespace dos {

namespace {

constexpr uint32_t kFat32Mask = 0x0FFFFFFF;

// The FSInfo sector: a lead and a structure signature, the two counts, a trail signature.
constexpr size_t kFsInfoLead = 0, kFsInfoStruct = 484, kFsInfoFreeCount = 488,
                 kFsInfoNextFree = 492, kFsInfoTrail = 508;
constexpr uint32_t kFsInfoLeadSignature = 0x41615252, kFsInfoStructSignature = 0x61417272,
                   kFsInfoTrailSignature = 0xAA550000;

}  // namespace

FatType FatTypeFor(uint32_t clusterCount) {
  if (clusterCount <= kMaxFat12Clusters) return FatType::kFat12;
  if (clusterCount <= kMaxFat16Clusters) return FatType::kFat16;
  return FatType::kFat32;
}

uint64_t FatEntryOffset(FatType type, uint32_t cluster) {
  switch (type) {
    case FatType::kFat12:
      // Two entries share three bytes, and the division rounds down: cluster 4 begins at byte 6,
      // cluster 5 at byte 7, whose low half still belongs to cluster 4.
      return uint64_t{cluster} * 3 / 2;
    case FatType::kFat16:
      return uint64_t{cluster} * 2;
    case FatType::kFat32:
      break;
  }
  return uint64_t{cluster} * 4;
}

size_t FatEntrySpan(FatType type) {
  return type == FatType::kFat32 ? 4 : 2;
}

uint32_t DecodeFatEntry(FatType type, uint32_t cluster, const uint8_t* at) {
  uint32_t word = LoadLe16(at);
  switch (type) {
    case FatType::kFat12:
      // An odd cluster owns the upper 12 bits of the word, an even one the lower 12: bytes BC 5A
      // give 0x5AB or 0xABC.
      return cluster & 1 ? word >> 4 : word & 0xFFF;
    case FatType::kFat16:
      return word;
    case FatType::kFat32:
      break;
  }
  return LoadLe32(at) & kFat32Mask;
}

void EncodeFatEntry(FatType type, uint32_t cluster, uint32_t value, uint8_t* at) {
  switch (type) {
    case FatType::kFat12:
      if (cluster & 1) {
        at[0] = static_cast<uint8_t>((at[0] & 0x0F) | (value << 4 & 0xF0));
        at[1] = (value >> 4) & 0xFF;
      } else {
        at[0] = value & 0xFF;
        at[1] = static_cast<uint8_t>((at[1] & 0xF0) | (value >> 8 & 0x0F));
      }
      return;
    case FatType::kFat16:
      StoreLe16(at, static_cast<uint16_t>(value));
      return;
    case FatType::kFat32:
      break;
  }
  // The top four bits are reserved: they keep what they held.
  StoreLe32(at, (value & kFat32Mask) | (at[3] & 0xF0u) << 24);
}

uint32_t EndOfChainMark(FatType type) {
  switch (type) {
    case FatType::kFat12:
      return 0xFFF;
    case FatType::kFat16:
      return 0xFFFF;
    case FatType::kFat32:
      break;
  }
  return kFat32Mask;
}

bool IsEndOfChain(FatType type, uint32_t value) {
  // The eight highest values all end a chain, on FAT12 0xFF8 to 0xFFF. `value` must be decoded:
  // reserved top bits left in a FAT32 entry would make a link look like an end.
  return value >= EndOfChainMark(type) - 7;
}

uint32_t BadClusterMark(FatType type) {
  return EndOfChainMark(type) - 8;
}

bool IsFsInfoSector(const uint8_t* sector) {
  return LoadLe32(sector + kFsInfoLead) == kFsInfoLeadSignature &&
         LoadLe32(sector + kFsInfoStruct) == kFsInfoStructSignature &&
         LoadLe32(sector + kFsInfoTrail) == kFsInfoTrailSignature;
}

void MarkFsInfoSector(uint8_t* sector) {
  StoreLe32(sector + kFsInfoLead, kFsInfoLeadSignature);
  StoreLe32(sector + kFsInfoStruct, kFsInfoStructSignature);
  StoreLe32(sector + kFsInfoTrail, kFsInfoTrailSignature);
}

uint32_t FsInfoNextFree(const uint8_t* sector) {
  return LoadLe32(sector + kFsInfoNextFree);
}

uint32_t FsInfoFreeCount(const uint8_t* sector) {
  // The signatures are not checked here, so IsFsInfoSector has to come first for a sector of
  // unknown content.
  return LoadLe32(sector + kFsInfoFreeCount);
}

void SetFsInfoCounts(uint8_t* sector, uint32_t freeCount, uint32_t nextFree) {
  StoreLe32(sector + kFsInfoFreeCount, freeCount);
  StoreLe32(sector + kFsInfoNextFree, nextFree);
}

}  // namespace dos
