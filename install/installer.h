#pragma once

// The installer's flow: the questions, the confirmation, the templates and AUTOEXEC.BAT.

#include "install/install_run.h"

/// Asks `question` on standard error until the answer begins with Y or N (either case); true
/// for Y. The end of the input answers N.
[[nodiscard]] bool AskYesNo(const char* question);

/// Sets the run's installerDirectory and installDirectory from the DOS path of the directory
/// holding the program; 0, or 4 after the message when no drive holds it or its path is too
/// long.
[[nodiscard]] int FindInstallDirectory(InstallRun& run);

/// Writes the installer's usage text to standard error.
void PrintInstallerUsage();

/// The installer: returns its exit code (0 installed, 2 declined, 4 failed).
[[nodiscard]] int InstallerMain(int argc, char** argv);
