/*
 * Gives the library tests a shared tool and selection record, and starts the platform with chosen
 * settings. Both objects are global and keep their state between tests, so a test that replaces
 * the handler has to restore it with ResetToolHandler.
 */
#include "lib/tests/lib_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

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
  // The parser raises case and cuts pieces in place, so each argument gets a writable copy,
  // terminator included. `texts` owns the copies that argv points into.
  for (const std::string& arg : args) texts.emplace_back(arg.c_str(), arg.c_str() + arg.size() + 1);
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(texts.size());
  // Must precede the parse, whose reset keeps this field.
  selection.excludedAttributes = static_cast<uint16_t>(excludedPreset);
  return ParseCommandLine(tool, selection, argc, argv.data());
}

void StartPlatformWith(const std::string& drives, const std::string& current,
                       const std::string& date, const std::string& memory) {
  auto given = [](const std::string& value) {
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
  };
  dos::PlatformSettings settings;
  settings.drives = given(drives);
  settings.current = given(current);
  settings.date = given(date);
  settings.memory = given(memory);
  // A failed assertion leaves only this helper; the calling test keeps running.
  ASSERT_EQ(dos::StartPlatform(settings), 0);
}

}  // namespace lib_testing
