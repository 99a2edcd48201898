/*
 * Gathers the settings from environment variables as plain text, without judging their values.
 */
#include "platform/services/platform_settings.h"

#include <cstdlib>

namespace dos {

namespace {

// An unset variable gives nullopt but an empty one gives an empty string, so callers can tell them
// apart.
std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

DriveFiles DriveFilesFromEnvironment() {
  DriveFiles files;
  files.system = "/etc/tessary/drives";
  std::string config = Variable("XDG_CONFIG_HOME").value_or("");
  std::string home = Variable("HOME").value_or("");
  // A relative XDG_CONFIG_HOME is passed over in favour of HOME.
  if (!config.empty() && config[0] == '/')
    files.user = config + "/tessary/drives";
  else if (!home.empty())
    files.user = home + "/.config/tessary/drives";
  return files;
}

PlatformSettings SettingsFromEnvironment() {
  // Values are matched to the fields by position, so this order must follow the struct's.
  return {Variable("TESSARY_DRIVES"),      Variable("TESSARY_CURRENT"),
          Variable("TESSARY_DOS_VERSION"), Variable("TESSARY_MEMORY"),
          Variable("TESSARY_DATE"),        Variable("TESSARY_CODEPAGE"),
          DriveFilesFromEnvironment(),     Variable("HOME")};
}

}  // namespace dos
