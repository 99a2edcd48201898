#include "platform/host/host_names.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <unordered_set>

#include "platform/services/code_page.h"
#include "platform/services/dos_name.h"

namespace dos {

namespace {

// A byte below 0x7F is one character, the same in UTF-8 and in the code page.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x7F; });
}

// True when `host` is `name` (in the code page) in UTF-8, each character as `form` gives it.
template <typename Form>
bool SpellsAs(const std::string& host, std::string_view name, Form form) {
  if (IsAscii(name))
    return host.size() == name.size() &&
           std::equal(name.begin(), name.end(), host.begin(), [&](char a, char b) {
             return static_cast<char>(form(static_cast<unsigned char>(a))) == b;
           });
  std::string formed(name);
  for (char& c : formed) c = static_cast<char>(form(static_cast<unsigned char>(c)));
  return host == CodePageToUtf8(formed);
}

// Which of `names` (8.3 names, or "" for none) clash ignoring case: those that stand more than
// once. Found in one pass through a table of the names' orders (open addressing).
std::vector<bool> Clashes(const std::vector<std::string>& names) {
  std::vector<bool> clash(names.size());
  size_t slots = std::bit_ceil(2 * names.size() + 2);
  int shift = 64 - std::countr_zero(slots);
  constexpr uint32_t kFree = UINT32_MAX;
  std::vector<uint32_t> table(slots, kFree);
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    // The top bits of the product, which every byte of the name reaches.
    NameOrder order = NameOrderOf(names[i]);
    uint64_t mixed = (order.high ^ (order.low * 0xC2B2AE3D27D4EB4Fu)) * 0x9E3779B97F4A7C15u;
    size_t slot = mixed >> shift;
    while (table[slot] != kFree && names[table[slot]] != names[i]) slot = (slot + 1) & (slots - 1);
    if (table[slot] == kFree)
      table[slot] = static_cast<uint32_t>(i);
    else
      clash[i] = clash[table[slot]] = true;
  }
  return clash;
}

}  // namespace

std::string HostNameKey(std::string_view host) {
  std::string key(host);
  // ASCII upper-cased in place, the same as through the code page.
  for (char& c : key) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x7F) {
      (void)Utf8ToCodePage(host, key);  // kNoCharacter makes the key match no DOS name
      return UpperCase(key);
    }
    if (byte >= 'a' && byte <= 'z') c = static_cast<char>(byte - 'a' + 'A');
  }
  return key;
}

std::string PlainShortName(std::string_view host) {
  // An ASCII name keeps its length in the code page: past 12 characters it is no 8.3 name.
  if (host.size() > 12 && IsAscii(host)) return {};
  std::string upper = HostNameKey(host);
  if (!IsValidShortName(upper)) upper.clear();
  return upper;
}

std::string CreatedHostName(std::string_view dosName, bool upper) {
  std::string name(dosName);
  if (!upper)
    for (char& c : name) c = static_cast<char>(LowerChar(static_cast<unsigned char>(c)));
  return CodePageToUtf8(name);
}

std::string HostLongName(const std::string& host, std::string_view dosName) {
  auto same = [](unsigned char c) { return c; };
  if (SpellsAs(host, dosName, same) || SpellsAs(host, dosName, LowerChar)) return {};
  return host;
}

std::vector<std::string> MapHostNames(const std::vector<std::string>& hosts, AliasMemo& memo,
                                      const AliasHints& hints) {
  std::vector<std::string> keys(hosts.size());
  for (size_t i = 0; i < hosts.size(); ++i) keys[i] = HostNameKey(hosts[i]);
  return MapHostNames(hosts, keys, memo, hints);
}

std::vector<std::string> MapHostNames(const std::vector<std::string>& hosts,
                                      const std::vector<std::string>& keys, AliasMemo& memo,
                                      const AliasHints& hints) {
  std::vector<std::string> names(hosts.size());
  for (size_t i = 0; i < hosts.size(); ++i)
    if (IsValidShortName(keys[i])) names[i] = keys[i];

  std::vector<bool> clash = Clashes(names);
  std::vector<size_t> pending;
  for (size_t i = 0; i < hosts.size(); ++i) {
    if (clash[i]) names[i].clear();
    if (names[i].empty()) pending.push_back(i);
  }
  if (pending.empty()) {
    memo.clear();
    return names;
  }

  std::unordered_set<std::string> taken;
  for (const std::string& name : names)
    if (!name.empty()) taken.insert(name);
  AliasMemo kept;
  std::vector<size_t> fresh;
  for (size_t i : pending) {
    auto earlier = memo.find(hosts[i]);
    if (earlier != memo.end() && taken.insert(earlier->second).second) {
      names[i] = earlier->second;
      kept.emplace(hosts[i], names[i]);
    } else {
      fresh.push_back(i);
    }
  }
  std::unordered_map<size_t, AliasHint> hint;
  if (hints)
    for (size_t i : fresh) hint.emplace(i, hints(i));
  auto born = [&](size_t i) {
    auto at = hint.find(i);
    return at == hint.end() ? std::pair<int64_t, int64_t>{}
                            : std::pair{at->second.bornSeconds, at->second.bornNanoseconds};
  };
  std::sort(fresh.begin(), fresh.end(), [&](size_t a, size_t b) {
    return born(a) != born(b) ? born(a) < born(b) : hosts[a] < hosts[b];
  });
  std::vector<size_t> unpinned;
  for (size_t i : fresh) {
    auto at = hint.find(i);
    const std::string pinned = at == hint.end() ? std::string() : at->second.pinned;
    if (!pinned.empty() && taken.insert(pinned).second) {
      names[i] = pinned;
      kept.emplace(hosts[i], pinned);
    } else {
      unpinned.push_back(i);
    }
  }
  std::unordered_map<std::string, unsigned> nextNumber;
  for (size_t i : unpinned) {
    AliasParts parts = AliasPartsOf(hosts[i]);
    unsigned& number = nextNumber.try_emplace(parts.base + "." + parts.ext, 1).first->second;
    std::string alias;
    do alias = FormAlias(parts, number++);
    while (!taken.insert(alias).second);
    names[i] = alias;
    kept.emplace(hosts[i], alias);
  }
  memo = std::move(kept);
  return names;
}

std::string EncodeAliasPin(std::string_view dosName, std::string_view host) {
  return CodePageToUtf8(dosName) + "/" + std::string(host);
}

std::string DecodeAliasPin(std::string_view value, std::string_view host) {
  size_t slash = value.find('/');
  if (slash == std::string_view::npos || value.substr(slash + 1) != host) return {};
  std::string dosName;
  if (!Utf8ToCodePage(value.substr(0, slash), dosName)) return {};
  // Only an alias is looked up among the mapped names (a plain name stands for itself).
  if (!IsValidShortName(dosName) || dosName.find('~') == std::string::npos) return {};
  return dosName;
}

}  // namespace dos
