#pragma once

// How the names of a host directory are seen as DOS names: a host name that is a valid 8.3
// name once upper-cased, and unique in its directory ignoring case, stands for itself; every
// other name is seen under a generated alias BASE~N.EXT.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dos {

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

/// The DOS names of the host names `hosts` of one directory, in the same order. Aliases are
/// a function of the names alone (assigned in host-name order) apart from those kept through
/// `memo`, which is updated to the aliases of this listing.
std::vector<std::string> MapHostNames(const std::vector<std::string>& hosts, AliasMemo& memo);

}  // namespace dos
