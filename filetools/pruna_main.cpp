/*
 * Lets AnswerLinuxOption end the run with the code it sets; otherwise hands the arguments to
 * PrunaMain through dos::RunMain.
 */
#include "filetools/pruna.h"
#include "platform/process/linux_options.h"
#include "platform/process/process.h"

int main(int argc, char** argv) {
  int code = 0;
  if (dos::AnswerLinuxOption(argc, argv, {"pruna", "remove empty directories", WritePrunaUsage},
                             code))
    return code;
  return dos::RunMain(argc, argv, PrunaMain);
}
