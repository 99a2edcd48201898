#include "platform/services/tests/platform_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/process/process.h"
#include "platform/services/dos.h"

namespace platform_test {

int Configure(const std::map<std::string, std::string>& settings, std::string* message) {
  for (const char* name : {"TESSARY_DRIVES", "TESSARY_CURRENT", "TESSARY_DOS_VERSION",
                           "TESSARY_MEMORY", "TESSARY_DATE", "TESSARY_CODEPAGE"})
    unsetenv(name);
  // The user's own drive file stays out of the tests.
  setenv("XDG_CONFIG_HOME", "/nonexistent/tessary-test", 1);
  for (const auto& [name, value] : settings) setenv(name.c_str(), value.c_str(), 1);
  testing::internal::CaptureStderr();
  int result = dos::StartPlatform();
  std::string err = testing::internal::GetCapturedStderr();
  if (message)
    *message = err;
  else if (result != 0)
    std::fputs(err.c_str(), stderr);
  return result;
}

void HostDriveTest::SetUp() {
  ASSERT_EQ(Restart(), 0);
}

int HostDriveTest::Restart(std::map<std::string, std::string> extra) {
  extra.try_emplace("TESSARY_DRIVES", "C=" + dir.path().string());
  return Configure(extra);
}

std::string HostDriveTest::Find(const char* pattern, uint8_t mask) {
  std::string names;
  dos::FindData data;
  for (int r = dos::FindFirst(pattern, mask, data); r == 0; r = dos::FindNext(data))
    names += (names.empty() ? "" : " ") + std::string(data.name);
  return names;
}

std::string HostDriveTest::HostNames(const std::string& relative) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / relative))
    names.insert(entry.path().filename().string());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

}  // namespace platform_test
