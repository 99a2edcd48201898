#pragma once

// How the names of a host directory are seen as DOS names: a host name that is a valid 8.3
// name once upper-cased, and unique in its directory ignoring case, stands for itself; every
// other name is seen under a generated alias BASE~N.EXT.

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dos {

/// The first 16 bytes of a name as two numbers that order as those bytes do, a name that ends
/// sooner first: for names without NUL of at most 16 bytes (every DOS name), equal exactly when
/// the names are.
struct NameOrder {
  uint64_t high = 0;
  uint64_t low = 0;
  auto operator<=>(const NameOrder&) const = default;
};
inline NameOrder NameOrderOf(std::string_view name) {
  uint64_t parts[2] = {0, 0};
  for (size_t i = 0; i < name.size() && i < 16; ++i)
    parts[i / 8] |= uint64_t{static_cast<unsigned char>(name[i])} << (56 - 8 * (i % 8));
  return {parts[0], parts[1]};
}

/// Aliases handed out in one directory, by host name. Passed back to MapHostNames, it keeps
/// an entry's alias while the entry exists, so that deleting or adding a sibling during a run
/// does not rename it under a program's feet.
using AliasMemo = std::unordered_map<std::string, std::string>;

/// The host name (UTF-8) in the code page and upper-cased; a character that the code page
/// lacks stays in it as a byte that no DOS name holds.
std::string HostNameKey(std::string_view host);

/// The host name's HostNameKey when that is a valid 8.3 name, else "".
std::string PlainShortName(std::string_view host);

/// The host name an entry named `dosName` is created under: the DOS name in UTF-8, in the
/// code page's lower case unless `upper`.
std::string CreatedHostName(std::string_view dosName, bool upper);

/// The long name that the host name `host` gives the entry seen as `dosName`: `host` itself,
/// or "" where it is `dosName` in upper or lower case through the code page (the two spellings
/// created names take).
std::string HostLongName(const std::string& host, std::string_view dosName);

/// What the host keeps of an entry that needs an alias, beyond its name: the DOS name that the
/// suite made or renamed it under ("" for none), and when it was born (0 where the host does
/// not keep that).
struct AliasHint {
  std::string pinned;  // in the code page
  int64_t bornSeconds = 0;
  int64_t bornNanoseconds = 0;
};

/// The hint of the entry hosts()[index]; asked only of entries that need an alias.
using AliasHints = std::function<AliasHint(size_t index)>;

/// The DOS names of the host names `hosts` of one directory, in the same order. An entry that
/// needs an alias keeps the one `memo` holds for it (updated to the aliases of this listing),
/// else takes the alias pinned to it where that is free, else the first free alias of its
/// parts; pins and fresh aliases go in birth order, then host-name order, so that an entry born
/// later never takes an alias ahead of an older one. Without `hints` aliases are a function of
/// the names alone.
std::vector<std::string> MapHostNames(const std::vector<std::string>& hosts, AliasMemo& memo,
                                      const AliasHints& hints = {});
/// As above, with the HostNameKey of each host name already made: `keys`, in the same order.
std::vector<std::string> MapHostNames(const std::vector<std::string>& hosts,
                                      const std::vector<std::string>& keys, AliasMemo& memo,
                                      const AliasHints& hints = {});

/// The record of the pin that keeps `dosName` (code page) with the host name `host`:
/// "REPORT~7.TXT/Report final.txt", the DOS name in UTF-8.
std::string EncodeAliasPin(std::string_view dosName, std::string_view host);

/// The DOS name (code page) that the record `value` pins to `host`; "" where it pins none to
/// that name (another host name, or no alias).
std::string DecodeAliasPin(std::string_view value, std::string_view host);

}  // namespace dos
