/*
 * Answers a Linux option if one is given; otherwise RunMain runs FlagoMain and supplies the exit
 * code.
 */
#include "filetools/flago.h"
#include "platform/process/linux_options.h"
#include "platform/process/process.h"

int main(int argc, char** argv) {
  int code = 0;
  if (dos::AnswerLinuxOption(argc, argv,
                             {"flago", "set and clear file attributes", WriteFlagoUsage}, code))
    return code;
  return dos::RunMain(argc, argv, FlagoMain);
}
