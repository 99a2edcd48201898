#pragma once

// Test support: runs of the built programs under strace, for tests that count system calls.

#include <map>
#include <string>
#include <vector>

#include "testing/program_run.h"

namespace testing_support {

struct TracedRun {
  RunResult run;
  std::vector<std::string> lines;  // one per call, children included, exits left out
};

/// Runs the built `program` with `args` under strace, following its children, as RunProgram
/// does with `env` and `input`; `filter` is strace's -e expression ("" traces every call).
/// The log lies outside every directory the test made, so that writing it changes no drive's
/// directory while the run is counted; the leak check, which cannot run under a tracer, is off.
TracedRun RunTraced(const std::string& program, const std::vector<std::string>& args,
                    std::map<std::string, std::string> env, const std::string& filter = "",
                    const std::string& input = "");

}  // namespace testing_support
