// MKHELP: compiles a help source into the help file that GUIDA shows.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "help/help_compiler.h"
#include "platform/process/linux_options.h"

namespace {

void WriteUsage() {
  std::fputs(
      "Usage:  mkhelp source output\n"
      "\tCompiles a help source (.topic NAME lines begin topics) into a GUIDA help file\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  int code = 0;
  if (dos::AnswerLinuxOption(argc, argv, {"mkhelp", WriteUsage}, code)) return code;
  if (argc != 3) {
    WriteUsage();
    return 4;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mkhelp: cannot read %s\n", argv[1]);
    return 4;
  }
  std::ostringstream source;
  source << in.rdbuf();
  std::string output;
  guida::CompileError error;
  if (!guida::CompileHelpSource(source.str(), output, error)) {
    std::fprintf(stderr, "mkhelp: %s:%d: %s\n", argv[1], error.line, error.message.c_str());
    return 4;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(output.data(), static_cast<std::streamsize>(output.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "mkhelp: cannot write %s\n", argv[2]);
    return 4;
  }
  return 0;
}
