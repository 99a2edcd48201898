/*
 * Gives each directory entry a distinct name. SeenNames starts from the upper-case names, puts
 * back the earlier aliases that are still free, and then has FreeAlias rename all but one entry of
 * each group that still shares a name.
 */
#include "platform/fat/seen_names.h"

#include <algorithm>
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
    // The base shrinks as the number grows, so both fit in 8 characters: ABCDEFGH.TXT becomes
    // ABCDEF~1.TXT, and at 10 ABCDE~10.TXT.
    std::string alias = base.substr(0, 8 - tail.size()) + tail + extension;
    if (!taken.count(alias)) return alias;
  }
}

}  // namespace

std::vector<std::string> SeenNames(const std::vector<NameKey>& keys,
                                   const std::vector<std::string>& kept) {
  std::vector<std::string> names;
  names.reserve(keys.size());
  for (const NameKey& key : keys) names.push_back(KeyName(UpperNameKey(key)));
  // Most directories: no alias kept, and no two entries under one name.
  if (std::all_of(kept.begin(), kept.end(), [](const std::string& k) { return k.empty(); })) {
    std::vector<const std::string*> sorted;
    sorted.reserve(names.size());
    for (const std::string& name : names) sorted.push_back(&name);
    auto less = [](const std::string* a, const std::string* b) { return *a < *b; };
    auto same = [](const std::string* a, const std::string* b) { return *a == *b; };
    std::sort(sorted.begin(), sorted.end(), less);
    if (std::adjacent_find(sorted.begin(), sorted.end(), same) == sorted.end()) return names;
  }
  // This set stays fixed while the other grows with each alias handed out, so an earlier alias
  // gives way both to a stored name and to an alias already restored.
  const std::set<std::string> own(names.begin(), names.end());
  std::set<std::string> taken = own;
  for (size_t i = 0; i < kept.size() && i < keys.size(); ++i)
    if (!kept[i].empty() && !own.count(kept[i]) && taken.insert(kept[i]).second) names[i] = kept[i];
  std::map<std::string, std::vector<size_t>> sharing;  // by name, in directory order
  for (size_t i = 0; i < names.size(); ++i) sharing[names[i]].push_back(i);
  for (const auto& [name, members] : sharing) {
    if (members.size() < 2) continue;
    size_t keeper = members.front();
    for (size_t i : members)
      if (keys[i] == UpperNameKey(keys[i])) {
        keeper = i;
        break;
      }
    for (size_t i : members) {
      if (i == keeper) continue;
      names[i] = FreeAlias(names[i], taken);
      // Recorded at once so the next member gets another number: three entries named ABC.TXT end
      // as ABC.TXT, ABC~1.TXT and ABC~2.TXT.
      taken.insert(names[i]);
    }
  }
  return names;
}

}  // namespace dos
