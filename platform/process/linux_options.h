#pragma once

// The two options that every program takes the way Linux programs do, beside its DOS syntax:
// --help writes the usage text to the standard output and --version one line with the program,
// its version line and the suite's version; both end with exit code 0.

namespace dos {

/// The version line that every program of the suite shows in its usage text.
inline constexpr char kVersionLine[] = "V2.0 Jan 11 1993";

/// The suite's version, such as "1.0.0".
const char* SuiteVersion();

/// What a program is for --help and --version: its name and the routine that writes its usage
/// text to the standard error stream (it may end the program).
struct ProgramIdentity {
  const char* name;
  void (*writeUsage)();
};

/// True when the first argument is --help or --version; the request has then been answered
/// and `code` holds the exit code (0).
bool AnswerLinuxOption(int argc, char** argv, const ProgramIdentity& program, int& code);

}  // namespace dos
