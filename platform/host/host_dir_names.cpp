/*
 * Keeps a directory's names in parallel vectors, where one position stands for the same entry, and
 * derives the keys, the key index and the DOS names only when first asked for. Read drops all that
 * was derived; Add and Remove patch what they can and clear the flag of the rest. The key index
 * stores positions rather than text, so it works only with the key vector it was built from,
 * changed in step with it.
 */
#include "platform/host/host_dir_names.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <utility>

#include "platform/services/dos_name.h"

namespace dos {

namespace {

bool IsDotName(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

void KeyIndex::Build(const std::vector<std::string>& keys) {
  // At least twice as many slots as keys, rounded up to a power of two: 3 keys get 8, and no keys
  // still get 2. Home and the wrap-around mask depend on that power of two.
  slots_.assign(std::bit_ceil(2 * keys.size() + 2), kFree);
  taken_ = 0;
  for (size_t i = 0; i < keys.size(); ++i) Insert(keys, i);
}

size_t KeyIndex::Home(std::string_view key) const {
  // The top bits of the product, which every bit of the hash reaches.
  uint64_t mixed = std::hash<std::string_view>{}(key)*0x9E3779B97F4A7C15u;
  // With 8 slots the shift is 61, which leaves the top 3 bits: a slot from 0 to 7.
  return static_cast<size_t>(mixed >> (64 - std::countr_zero(slots_.size())));
}

size_t KeyIndex::SlotOf(const std::vector<std::string>& keys, std::string_view key) const {
  if (slots_.empty()) return 0;
  for (size_t slot = Home(key);; slot = (slot + 1) & (slots_.size() - 1)) {
    // The probe ends at a free slot, and Insert leaves some. A gone slot is stepped over, since
    // the key may lie beyond it.
    int64_t held = slots_[slot];
    if (held == kFree) return slots_.size();
    if (held != kGone && keys[static_cast<size_t>(held / 2)] == key) return slot;
  }
}

long KeyIndex::Find(const std::vector<std::string>& keys, std::string_view key) const {
  size_t slot = SlotOf(keys, key);
  if (slot == slots_.size()) return kAbsent;
  // A slot value of 10 is index 5 held by one name; 11 is the same index with the key shared.
  return slots_[slot] % 2 ? kShared : static_cast<long>(slots_[slot] / 2);
}

void KeyIndex::Insert(const std::vector<std::string>& keys, size_t index) {
  // At most half the slots taken (gone ones included), so that every probe ends soon.
  if (2 * (taken_ + 1) > slots_.size()) {
    std::vector<int64_t> held;
    for (int64_t each : slots_)
      if (each >= 0) held.push_back(each);
    // Only live entries move over, shared bit included, so gone slots are reclaimed. With 4 of 8
    // slots taken, the next insert comes here, and 4 live entries get 32 slots.
    slots_.assign(std::bit_ceil(4 * held.size() + 4), kFree);
    taken_ = 0;
    for (int64_t each : held) {
      size_t slot = Home(keys[static_cast<size_t>(each / 2)]);
      while (slots_[slot] != kFree) slot = (slot + 1) & (slots_.size() - 1);
      slots_[slot] = each;
      ++taken_;
    }
  }
  const std::string& key = keys[index];
  size_t existing = SlotOf(keys, key);
  if (existing != slots_.size()) {
    slots_[existing] |= 1;
    return;
  }
  // The key is known to be absent, so a gone slot may be reused; taken_ counts it already.
  size_t slot = Home(key);
  while (slots_[slot] >= 0) slot = (slot + 1) & (slots_.size() - 1);
  if (slots_[slot] == kFree) ++taken_;
  slots_[slot] = static_cast<int64_t>(index) * 2;
}

bool KeyIndex::Erase(const std::vector<std::string>& keys, std::string_view key) {
  size_t slot = SlotOf(keys, key);
  if (slot == slots_.size()) return true;
  if (slots_[slot] % 2) return false;
  // Not kFree, which would cut off keys whose probe passed through this slot.
  slots_[slot] = kGone;
  return true;
}

void KeyIndex::Move(const std::vector<std::string>& keys, std::string_view key, size_t from,
                    size_t to) {
  size_t slot = SlotOf(keys, key);
  // A shared slot may lead to another of the names, and is then left alone.
  if (slot == slots_.size() || slots_[slot] / 2 != static_cast<int64_t>(from)) return;
  slots_[slot] = static_cast<int64_t>(to) * 2 + slots_[slot] % 2;
}

bool DirectoryNames::Read(int fd) {
  hosts_.clear();
  types_.clear();
  modes_.clear();
  keys_.clear();
  keyed_ = indexed_ = mapped_ = false;
  if (lseek(fd, 0, SEEK_SET) < 0) return false;
  alignas(8) char buffer[32768];
  for (;;) {
    ssize_t length = getdents64(fd, buffer, sizeof buffer);
    if (length < 0) return false;
    if (length == 0) return true;
    for (ssize_t at = 0; at < length;) {
      auto* entry = reinterpret_cast<struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (IsDotName(entry->d_name)) continue;
      hosts_.emplace_back(entry->d_name);
      types_.push_back(entry->d_type);
    }
  }
}

const std::vector<std::string>& DirectoryNames::keys() {
  if (!keyed_) {
    keys_.resize(hosts_.size());
    for (size_t i = 0; i < hosts_.size(); ++i) keys_[i] = HostNameKey(hosts_[i]);
    keyed_ = true;
  }
  return keys_;
}

void DirectoryNames::Index() {
  byKey_.Build(keys());
  indexed_ = true;
}

const std::string* DirectoryNames::FindPlain(const std::string& dosName) {
  if (!indexed_) Index();
  long at = byKey_.Find(keys_, dosName);
  return at < 0 ? nullptr : &hosts_[static_cast<size_t>(at)];
}

const std::vector<std::string>& DirectoryNames::DosNames(AliasMemo& memo, const AliasHints& hints) {
  if (!mapped_) {
    dosNames_ = MapHostNames(hosts_, keys(), memo, hints);
    dosIndexed_ = false;
  }
  mapped_ = true;
  return dosNames_;
}

long DirectoryNames::IndexOfDosName(const std::string& dosName) {
  if (!mapped_) return -1;
  if (!dosIndexed_) {
    byDosName_.clear();
    byDosName_.reserve(dosNames_.size());
    for (size_t i = 0; i < dosNames_.size(); ++i)
      byDosName_.try_emplace(dosNames_[i], static_cast<long>(i));
    dosIndexed_ = true;
  }
  auto at = byDosName_.find(dosName);
  return at == byDosName_.end() ? -1 : at->second;
}

long DirectoryNames::IndexOf(const std::string& host) const {
  auto at = std::find(hosts_.begin(), hosts_.end(), host);
  return at == hosts_.end() ? -1 : static_cast<long>(at - hosts_.begin());
}

void DirectoryNames::Add(const std::string& host, unsigned char type, const std::string& dosName) {
  hosts_.push_back(host);
  types_.push_back(type);
  if (!modes_.empty()) modes_.push_back(0);
  if (keyed_) keys_.push_back(HostNameKey(host));
  if (mapped_ && !dosName.empty()) {
    dosNames_.push_back(dosName);
    if (dosIndexed_) byDosName_.try_emplace(dosName, static_cast<long>(dosNames_.size() - 1));
  } else {
    mapped_ = false;
  }
  // The new key must be in keys_ by now, as the index reads it from there.
  if (indexed_) byKey_.Insert(keys_, keys_.size() - 1);
}

void DirectoryNames::Remove(const std::string& host) {
  std::string key = HostNameKey(host);
  size_t index = hosts_.size();
  if (indexed_) {
    long at = byKey_.Find(keys_, key);
    if (at >= 0) index = static_cast<size_t>(at);
  }
  // The index gives no position for a shared key, and may give a different spelling with the same
  // key; the exact name is then searched for.
  if (index == hosts_.size() || hosts_[index] != host)
    index = static_cast<size_t>(std::find(hosts_.begin(), hosts_.end(), host) - hosts_.begin());
  if (index == hosts_.size()) return;
  // The last name takes the free place, so that no other position moves.
  size_t last = hosts_.size() - 1;
  // The index is patched before the vectors change, because its probes compare against the old
  // keys_. With 5 names and position 1 removed, the name at 4 moves to 1.
  if (indexed_) {
    // A shared key: rare enough to index afresh.
    if (!byKey_.Erase(keys_, key))
      indexed_ = false;
    else if (index != last)
      byKey_.Move(keys_, keys_[last], last, index);
  }
  if (index != last) {
    hosts_[index] = std::move(hosts_[last]);
    types_[index] = types_[last];
    if (!modes_.empty()) modes_[index] = modes_[last];
    if (keyed_) keys_[index] = std::move(keys_[last]);
  }
  hosts_.pop_back();
  types_.pop_back();
  if (!modes_.empty()) modes_.pop_back();
  if (keyed_) keys_.pop_back();
  mapped_ = false;
}

void DirectoryNames::NoteMode(size_t index, mode_t mode) {
  // The new elements are 0, which stands for no mode kept.
  if (modes_.empty()) modes_.resize(hosts_.size());
  modes_[index] = mode;
}

mode_t DirectoryNames::TakeMode(const std::string& dosName) {
  if (modes_.empty()) return 0;
  const std::string* host = FindPlain(dosName);
  if (host == nullptr) return 0;
  // FindPlain points into hosts_, so the distance from its start is the position. A second call
  // for the same name gets 0, and LocateListed then reports that it has nothing.
  return std::exchange(modes_[static_cast<size_t>(host - hosts_.data())], 0);
}

}  // namespace dos
