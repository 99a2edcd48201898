#include "platform/host/host_dir_names.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/services/dos_name.h"

namespace dos {

namespace {

bool IsDotName(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

bool DirectoryNames::Read(int fd) {
  hosts_.clear();
  types_.clear();
  modes_.clear();
  keys_.clear();
  byUpper_.clear();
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
  const std::vector<std::string>& keyOf = keys();
  byUpper_.clear();
  byUpper_.reserve(hosts_.size());
  for (size_t i = 0; i < hosts_.size(); ++i) {
    auto [at, fresh] = byUpper_.try_emplace(keyOf[i], static_cast<long>(i));
    if (!fresh) at->second = -1;
  }
  indexed_ = true;
}

const std::string* DirectoryNames::FindPlain(const std::string& dosName) {
  if (!indexed_) Index();
  auto at = byUpper_.find(dosName);
  if (at == byUpper_.end() || at->second < 0) return nullptr;
  return &hosts_[static_cast<size_t>(at->second)];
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
  if (!indexed_) return;
  auto [at, fresh] = byUpper_.try_emplace(keys_.back(), static_cast<long>(hosts_.size() - 1));
  if (!fresh) at->second = -1;
}

void DirectoryNames::Remove(const std::string& host) {
  std::string key = HostNameKey(host);
  size_t index = hosts_.size();
  if (indexed_) {
    auto at = byUpper_.find(key);
    if (at != byUpper_.end() && at->second >= 0) index = static_cast<size_t>(at->second);
  }
  if (index == hosts_.size() || hosts_[index] != host)
    index = static_cast<size_t>(std::find(hosts_.begin(), hosts_.end(), host) - hosts_.begin());
  if (index == hosts_.size()) return;
  // The last name takes the free place, so that no other position moves.
  size_t last = hosts_.size() - 1;
  std::string moved = keyed_ ? keys_[last] : HostNameKey(hosts_[last]);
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
  if (!indexed_) return;
  auto at = byUpper_.find(key);
  if (at != byUpper_.end() && at->second < 0) {
    indexed_ = false;  // a shared name: rare enough to index afresh
    return;
  }
  byUpper_.erase(key);
  auto shifted = byUpper_.find(moved);
  if (shifted != byUpper_.end() && shifted->second == static_cast<long>(last))
    shifted->second = static_cast<long>(index);
}

void DirectoryNames::NoteMode(size_t index, mode_t mode) {
  if (modes_.empty()) modes_.resize(hosts_.size());
  modes_[index] = mode;
}

mode_t DirectoryNames::TakeMode(const std::string& dosName) {
  if (modes_.empty()) return 0;
  const std::string* host = FindPlain(dosName);
  if (host == nullptr) return 0;
  return std::exchange(modes_[static_cast<size_t>(host - hosts_.data())], 0);
}

}  // namespace dos
