#pragma once

// Test support: a program's logic run inside the test's own process, with its standard output
// and its console (handle 2) captured, as RunProgramWithConsole does for a built program.

#include <functional>
#include <string>

#include "testing/program_run.h"

namespace testing_support {

/// Calls `body` with standard output going to a file and standard error to one end of a socket
/// pair that also serves as the console: handle 2 reads `console` (which then ends). Returns
/// what the body wrote to each and its result, or the code of a ProgramExit that ended it.
RunResult RunInProcess(const std::function<int()>& body, const std::string& console = "");

}  // namespace testing_support
