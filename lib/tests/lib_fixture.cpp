#include "lib/tests/lib_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/process/process.h"

namespace lib_testing {

ToolFrame tool{"TEST", "ASHR", [](char*) { return 0; }};
SelectionRecord selection;

void ResetToolHandler() {
  tool.toolOptionHandler = [](char*) { return 0; };
}

int Parse(const std::vector<std::string>& args, unsigned excludedPreset) {
  std::vector<std::vector<char>> texts;
  texts.push_back({'T', 'E', 'S', 'T', '\0'});
  for (const std::string& arg : args) texts.emplace_back(arg.c_str(), arg.c_str() + arg.size() + 1);
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(texts.size());
  selection.excludedAttributes = static_cast<uint16_t>(excludedPreset);
  return ParseCommandLine(tool, selection, argc, argv.data());
}

void StartPlatformWith(const std::string& drives, const std::string& current,
                       const std::string& date) {
  auto set = [](const char* name, const std::string& value) {
    if (value.empty())
      unsetenv(name);
    else
      setenv(name, value.c_str(), 1);
  };
  set("TESSARY_DRIVES", drives);
  set("TESSARY_CURRENT", current);
  set("TESSARY_DATE", date);
  ASSERT_EQ(dos::StartPlatform(), 0);
}

}  // namespace lib_testing
