#include "platform/process/linux_options.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/process/process.h"

#ifndef TESSARY_VERSION
#error "TESSARY_VERSION is defined by the build"
#endif

namespace dos {

const char* SuiteVersion() {
  return TESSARY_VERSION;
}

bool AnswerLinuxOption(int argc, char** argv, const ProgramIdentity& program, int& code) {
  if (argc < 2) return false;
  code = 0;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s (Tessary %s)\n", program.name, kVersionLine, TESSARY_VERSION);
    std::fflush(stdout);
    return true;
  }
  if (std::strcmp(argv[1], "--help") != 0) return false;
  // The usage routines write to standard error, as the DOS programs do; --help wants it on
  // standard output.
  std::printf("%s - %s\n\n", program.name, program.purpose);
  std::fflush(stdout);
  std::fflush(stderr);
  if (dup2(STDOUT_FILENO, STDERR_FILENO) < 0) {
    std::perror(program.name);
    code = 4;
    return true;
  }
  try {
    program.writeUsage();
  } catch (const ProgramExit&) {
    // The usage routine ends the program with the code of a DOS request; --help always ends 0.
  }
  std::fflush(stderr);
  std::printf("\n%sManual: man %s\n", program.usesDrives ? kDrivesHelpLine : "", program.name);
  std::fflush(stdout);
  return true;
}

}  // namespace dos
