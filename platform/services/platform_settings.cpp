#include "platform/services/platform_settings.h"

#include <cstdlib>

namespace dos {

namespace {

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

PlatformSettings SettingsFromEnvironment() {
  return {Variable("TESSARY_DRIVES"), Variable("TESSARY_CURRENT"), Variable("TESSARY_DOS_VERSION"),
          Variable("TESSARY_MEMORY"), Variable("TESSARY_DATE")};
}

}  // namespace dos
