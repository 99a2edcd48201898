/*
 * Starts the platform inside the test process and reads back what it shows through DOS calls and
 * on the host. SetUp goes through Restart to Configure, so each fixture test begins with a new
 * start. Find and HostNames then give the two views of one directory as strings.
 */
#include "platform/services/tests/platform_fixture.h"

#include <filesystem>
#include <set>

#include "platform/process/process.h"
#include "platform/services/dos.h"

namespace platform_test {

int Configure(const dos::PlatformSettings& settings, std::string* message) {
  // The capture ends before the result is examined, so the text written below reaches the real
  // error stream.
  testing::internal::CaptureStderr();
  int result = dos::StartPlatform(settings);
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

int HostDriveTest::Restart(dos::PlatformSettings extra) {
  // An empty but set `drives` is kept, so a test can pass one on purpose.
  if (!extra.drives) extra.drives = "C=" + dir.path().string();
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
  // The set sorts the names, as directory_iterator promises no order.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / relative))
    names.insert(entry.path().filename().string());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

}  // namespace platform_test
