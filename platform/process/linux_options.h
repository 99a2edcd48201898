#pragma once

// The two options that every program takes the way Linux programs do, beside its DOS syntax:
// --help writes what the program does, its usage text, how drives are set and where its manual
// page is to the standard output, and --version one line with the program, its version line and
// the suite's version; both end with exit code 0.

namespace dos {

/// The version line that every program of the suite shows in its usage text.
inline constexpr char kVersionLine[] = "V2.0 Jan 11 1993";

/// The suite's version, such as "1.0.0".
const char* SuiteVersion();

/// What a program is for --help and --version: its name, what it does (the line of its manual
/// page), the routine that writes its usage text to the standard error stream (it may end the
/// program), and whether it sees DOS drives.
struct ProgramIdentity {
  const char* name;
  const char* purpose;
  void (*writeUsage)();
  bool usesDrives = true;
};

/// The line that --help ends with on a program that sees DOS drives.
inline constexpr char kDrivesHelpLine[] =
    "Drives: set in ~/.config/tessary/drives or TESSARY_DRIVES (man 7 tessary).\n";

/// True when the first argument is --help or --version; the request has then been answered
/// and `code` holds the exit code (0).
bool AnswerLinuxOption(int argc, char** argv, const ProgramIdentity& program, int& code);

}  // namespace dos
