#pragma once

// What the library tests start from: a tool named "TEST" with the plus letters "ASHR", whose
// option handler a test can replace, and the selection record that its command line fills.

#include <string>
#include <vector>

#include "lib/selection.h"
#include "lib/tool_frame.h"

namespace lib_testing {

/// The test tool; its handler declines every piece until a test replaces it.
extern ToolFrame tool;

/// The record that Parse fills.
extern SelectionRecord selection;

/// Restores the default handler.
void ResetToolHandler();

/// Runs ParseCommandLine with `tool` over `args` (the program name is added in front) into
/// `selection` after presetting its `excludedAttributes`; returns its result.
int Parse(const std::vector<std::string>& args, unsigned excludedPreset = 0x18);

/// A fresh platform configuration with the given drive table, current directory, date and
/// free memory, each the default when empty; fails the test when the platform rejects it.
void StartPlatformWith(const std::string& drives, const std::string& current = "",
                       const std::string& date = "1993-01-11", const std::string& memory = "");

}  // namespace lib_testing
