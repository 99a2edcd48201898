/*
 * Answers the Linux options first and returns their code; otherwise hands InstallerMain and the
 * arguments to the platform's RunMain.
 */
#include "install/installer.h"
#include "platform/process/linux_options.h"
#include "platform/process/process.h"

int main(int argc, char** argv) {
  int code = 0;
  if (dos::AnswerLinuxOption(
          argc, argv,
          {"tessary-install", "set up the suite and add it to the PATH in AUTOEXEC.BAT",
           PrintInstallerUsage},
          code))
    return code;
  return dos::RunMain(argc, argv, InstallerMain);
}
