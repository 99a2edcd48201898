#pragma once

// The tool items that every program supplies, as the library tests define them: ToolName
// "TEST", ToolPlusLetters "ASHR", and an option handler that a test can replace.

#include <functional>
#include <string>
#include <vector>

namespace lib_testing {

/// The handler that ToolOptionHandler calls; by default it declines every piece.
extern std::function<int(char* piece)> toolHandler;

/// Restores the default handler.
void ResetToolHandler();

/// Runs ParseCommandLine over `args` (the program name is added in front) after presetting
/// `excludedAttributes`; returns its result.
int Parse(const std::vector<std::string>& args, unsigned excludedPreset = 0x18);

/// A fresh platform configuration with the given drive table, current directory, date and
/// free memory, each the default when empty; fails the test when the platform rejects it.
void StartPlatformWith(const std::string& drives, const std::string& current = "",
                       const std::string& date = "1993-01-11", const std::string& memory = "");

}  // namespace lib_testing
