/*
 * Answers the Linux-style options first, with the name, summary and usage given here, and
 * otherwise hands the arguments to RunReplix through dos::RunMain.
 */
#include "copy/replix.h"
#include "platform/process/linux_options.h"
#include "platform/process/process.h"

int main(int argc, char** argv) {
  int code = 0;
  if (dos::AnswerLinuxOption(argc, argv,
                             {"replix", "copy files, read each copy back, or join files into one",
                              [] { PrintUsage(0); }},
                             code))
    return code;
  return dos::RunMain(argc, argv, RunReplix);
}
