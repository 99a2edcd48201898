// tessary-complete: the candidates for a DOS path being typed, one a line, for the shell
// completion of the suite's programs (tessary.bash). Not a command of its own.

#include <cstdio>
#include <string>

#include "complete/completion.h"
#include "platform/process/process.h"

namespace {

void WriteUsage() {
  std::fputs(
      "Usage:  tessary-complete WORD\n"
      "\tWrites the drives and DOS paths that WORD begins, one a line\n",
      stderr);
}

int Complete(int argc, char** argv) {
  if (argc != 2) {
    WriteUsage();
    return 4;
  }
  for (const std::string& candidate : complete::CompleteWord(argv[1]))
    std::printf("%s\n", candidate.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return dos::RunMain(argc, argv, Complete);
}
