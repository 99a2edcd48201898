#include "platform/fat/fat_long_name.h"

#include <algorithm>
#include <cstring>

#include "platform/services/byte_order.h"
#include "platform/services/case_fold.h"
#include "platform/services/utf8.h"

namespace dos {

namespace {

constexpr uint8_t kFirstOfRun = 0x40;  // ordinal flag of the slot that holds the name's end
constexpr uint8_t kOrdinalBits = 0x1F;
constexpr size_t kCharsPerSlot = 13;
// Where a slot's 13 characters lie: 5 after the ordinal, 6 after the attribute, 2 at the end.
constexpr uint8_t kCharOffsets[kCharsPerSlot] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

uint8_t Ordinal(const FatEntry& slot) {
  return slot.bytes[0] & kOrdinalBits;
}

uint8_t SlotChecksum(const FatEntry& slot) {
  return slot.bytes[13];
}

// The units of the longest name: 20 slots of 13.
constexpr size_t kMaxUnits = kMaxLongNameSlots * kCharsPerSlot;

// The UTF-8 form of the `count` 16-bit units up to the first 0; "" for a lone surrogate half.
std::string Utf8FromUnits(const uint16_t* units, size_t count) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count && units[i] != 0; ++i) {
    uint32_t c = units[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xDC00 && c < 0xE000) return {};
    if (c >= 0xD800 && c < 0xDC00) {
      if (i + 1 == count || units[i + 1] < 0xDC00 || units[i + 1] >= 0xE000) return {};
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    AppendUtf8(c, out);
  }
  return out;
}

// The 16-bit characters of the UTF-8 text `name` into `units` (room for kMaxUnits + 1), their
// number in `count`; false for bad UTF-8, a character beyond them, or more than kMaxUnits.
bool UnitsFromUtf8(std::string_view name, uint16_t* units, size_t& count) {
  count = 0;
  for (size_t at = 0; at < name.size();) {
    char32_t c = NextUtf8(name, at);
    if (c == 0 || c > 0xFFFF || count == kMaxUnits) return false;
    units[count++] = static_cast<uint16_t>(c);
  }
  return true;
}

bool StorableUnit(uint16_t c) {
  if (c >= 0x80) return true;
  return c >= 0x20 && c != 0x7F && !std::strchr("\"*/:<>?\\|", static_cast<char>(c));
}

}  // namespace

bool EncodeLongName(std::string_view name, const NameKey& key, std::vector<FatEntry>& slots) {
  slots.clear();
  uint16_t units[kMaxUnits + 1];
  size_t length = 0;
  if (!UnitsFromUtf8(name, units, length) || length == 0 || length > 255) return false;
  if (units[length - 1] == ' ' || units[length - 1] == '.') return false;
  for (size_t i = 0; i < length; ++i)
    if (!StorableUnit(units[i])) return false;
  size_t count = (length + kCharsPerSlot - 1) / kCharsPerSlot;
  // After the name one 0 ends it, where there is room; the rest of the last slot is 0xFFFF.
  if (length < count * kCharsPerSlot) units[length++] = 0;
  std::fill(units + length, units + count * kCharsPerSlot, uint16_t{0xFFFF});
  uint8_t checksum = LongNameChecksum(key);
  slots.reserve(count);
  for (size_t ordinal = count; ordinal >= 1; --ordinal) {
    FatEntry slot;
    slot.bytes[0] = static_cast<uint8_t>(ordinal | (ordinal == count ? kFirstOfRun : 0));
    slot.setAttribute(kAttrLongName);
    slot.bytes[13] = checksum;
    for (size_t k = 0; k < kCharsPerSlot; ++k) {
      uint16_t c = units[(ordinal - 1) * kCharsPerSlot + k];
      StoreLe16(slot.bytes + kCharOffsets[k], c);
    }
    slots.push_back(slot);
  }
  return true;
}

std::string LongNameKey(std::string_view name) {
  return FoldLongName(name);
}

void LongNameRun::Add(const FatEntry& slot, const EntrySlot& at) {
  bool usable = slot.IsLongName() && slot.bytes[0] != kEntryDeleted && Ordinal(slot) != 0;
  if (usable && (slot.bytes[0] & kFirstOfRun)) {
    slots_.clear();
    places_.clear();
    if (Ordinal(slot) > kMaxLongNameSlots) return;
    slots_.reserve(Ordinal(slot));
    places_.reserve(Ordinal(slot));
    slots_.push_back(slot);
    places_.push_back(at);
    expected_ = static_cast<uint8_t>(Ordinal(slot) - 1);
    return;
  }
  bool continues = usable && !slots_.empty() && expected_ != 0 && Ordinal(slot) == expected_ &&
                   SlotChecksum(slot) == SlotChecksum(slots_.front());
  if (!continues) {
    slots_.clear();
    places_.clear();
    return;
  }
  slots_.push_back(slot);
  places_.push_back(at);
  --expected_;
}

bool LongNameRun::Completes(const NameKey& key) const {
  return !slots_.empty() && expected_ == 0 && SlotChecksum(slots_.front()) == LongNameChecksum(key);
}

std::string LongNameRun::NameFor(const NameKey& key) const {
  if (!Completes(key)) return {};
  uint16_t units[kMaxUnits];
  size_t count = 0;
  for (auto slot = slots_.rbegin(); slot != slots_.rend(); ++slot)
    for (uint8_t at : kCharOffsets) units[count++] = LoadLe16(slot->bytes + at);
  return Utf8FromUnits(units, count);
}

}  // namespace dos
