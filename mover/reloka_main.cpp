/*
 * Answers a Linux-style option when one is given, otherwise starts the DOS platform and runs
 * RelokaMain in it.
 */
#include "mover/reloka.h"
#include "platform/process/linux_options.h"
#include "platform/process/process.h"

int main(int argc, char** argv) {
  int code = 0;
  if (dos::AnswerLinuxOption(
          argc, argv,
          {"reloka", "move directory trees within one drive", [] { ShowRelokaUsage(0); }}, code))
    return code;
  return dos::RunMain(argc, argv, RelokaMain);
}
