#include "platform/fat/seen_names.h"

#include <map>
#include <set>

namespace dos {

namespace {

/// The alias BASE~N.EXT of `name` for the smallest N that no name in `taken` has.
std::string FreeAlias(const std::string& name, const std::set<std::string>& taken) {
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  for (int n = 1;; ++n) {
    std::string tail = "~" + std::to_string(n);
    std::string alias = base.substr(0, 8 - tail.size()) + tail + extension;
    if (!taken.count(alias)) return alias;
  }
}

}  // namespace

std::vector<std::string> SeenNames(const std::vector<NameKey>& keys) {
  std::vector<std::string> names;
  std::map<NameKey, std::vector<size_t>> sharing;  // by upper-case key, in directory order
  std::set<std::string> taken;
  for (size_t i = 0; i < keys.size(); ++i) {
    NameKey upper = UpperNameKey(keys[i]);
    names.push_back(KeyName(upper));
    sharing[upper].push_back(i);
    taken.insert(names.back());
  }
  for (const auto& [upper, members] : sharing) {
    if (members.size() < 2) continue;
    size_t keeper = members.front();
    for (size_t i : members)
      if (keys[i] == upper) {
        keeper = i;
        break;
      }
    for (size_t i : members) {
      if (i == keeper) continue;
      names[i] = FreeAlias(names[i], taken);
      taken.insert(names[i]);
    }
  }
  return names;
}

}  // namespace dos
