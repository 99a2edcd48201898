#include "copy/copy_options.h"

bool AnyIfModifier(const CopyOptions& options) {
  return options.ifMissing || options.ifExists || options.ifNewer || options.ifOlder;
}

CountedDestination& CountedDestinations::Count(std::string path, CountedDestination counted) {
  return *log_.emplace_back(std::move(path), counted).second;
}

void CountedDestinations::Forget(std::string path) {
  log_.emplace_back(std::move(path), std::nullopt);
}

std::unordered_map<std::string, CountedDestination> CountedDestinations::Standing() const {
  std::unordered_map<std::string, CountedDestination> standing;
  for (const auto& [path, counted] : log_) {
    if (counted)
      standing[path] = *counted;
    else
      standing.erase(path);
  }
  return standing;
}
