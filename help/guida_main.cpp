// GUIDA: shows a help file in a full-screen pager with a topic list.

#include <cstdio>
#include <memory>
#include <string>

#include "help/pager.h"
#include "help/terminal_device.h"
#include "platform/process/linux_options.h"
#include "platform/process/process.h"

namespace {

// Exit code 4 when no terminal can be opened matches the code that a help file which cannot be
// loaded ends with.
[[nodiscard]] int Guida(int argc, char** argv) {
  guida::GuidaArguments arguments = guida::ParseArguments(argc, argv);
  std::string problem;
  std::unique_ptr<dos::Terminal> terminal = dos::Terminal::Open(problem);
  if (!terminal) {
    std::fprintf(stderr, "GUIDA: %s\n", problem.c_str());
    return 4;
  }
  // Locals go in reverse order of declaration, so the console ends before the device and the
  // device before the terminal.
  guida::TerminalDevice device(*terminal);
  guida::TextConsole console(device);
  return guida::RunGuida(arguments, console);
}

}  // namespace

int main(int argc, char** argv) {
  int code = 0;
  // An option answered here returns its code without running Guida.
  if (dos::AnswerLinuxOption(
          argc, argv, {"guida", "show a help file in a full-screen viewer", guida::PrintUsage},
          code))
    return code;
  return dos::RunMain(argc, argv, Guida);
}
