/*
 * Logs the counted destinations by appending only: Count and Forget add records, and Standing
 * replays them into a map.
 */
#include "copy/copy_options.h"

bool AnyIfModifier(const CopyOptions& options) {
  return options.ifMissing || options.ifExists || options.ifNewer || options.ifOlder;
}

namespace {

// The key of a destination among the counted ones: its path as the platform names it.
std::string CountedKey(const char* path) {
  std::string key = path;
  while (!key.empty() && (key.back() == '.' || key.back() == '\\')) key.pop_back();
  return key;
}

}  // namespace

CountedDestination& CountedDestinations::Count(const char* path, CountedDestination counted) {
  // This one slot is overwritten by the next call, whereas a logged entry stays in place while the
  // deque grows at its end.
  if (!keep_) return unkept_ = counted;
  return *log_.emplace_back(CountedKey(path), counted).second;
}

void CountedDestinations::Forget(const char* path) {
  if (keep_) log_.emplace_back(CountedKey(path), std::nullopt);
}

std::unordered_map<std::string, CountedDestination> CountedDestinations::Standing() const {
  std::unordered_map<std::string, CountedDestination> standing;
  // Order matters: count, forget, count again leaves the path standing with its last value.
  for (const auto& [path, counted] : log_) {
    if (counted)
      standing[path] = *counted;
    else
      standing.erase(path);
  }
  return standing;
}
