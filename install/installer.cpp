#include "install/installer.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "install/autoexec.h"
#include "install/install_run.h"
#include "install/templates.h"
#include "install/text_file.h"
#include "lib/path.h"
#include "lib/selection.h"
#include "lib/text.h"
#include "platform/process/linux_options.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"

namespace {

/// Reads one answer line into `answer` (as large as a line buffer): its first kLineLimit
/// characters are kept and the rest of the line is dropped, so that it cannot answer the next
/// question. False at the end of the input.
[[nodiscard]] bool ReadAnswer(char* answer) {
  int length = 0;
  bool any = false;
  for (;;) {
    char c = 0;
    size_t done = 0;
    if (dos::ReadFile(dos::kStdIn, &c, 1, done) != 0 || done == 0) break;
    any = true;
    if (c == '\n') break;
    if (length < kLineLimit) answer[length++] = c;
  }
  if (length > 0 && answer[length - 1] == '\r') --length;
  answer[length] = '\0';
  // Nobody typed a line end, so end the question's line before whatever follows.
  if (!any) std::fputs("\n", stderr);
  return any;
}

char FirstAnswerLetter(const char* answer) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
}

/// True when `drive` ("C:") names a drive whose current directory DOS can report.
[[nodiscard]] bool ValidDrive(const char* drive) {
  if (std::strlen(drive) != 2 || drive[1] != ':') return false;
  if (drive[0] < 'A' || drive[0] > 'Z') return false;
  char directory[256];
  return dos::GetCurrentDirectory(drive[0] - 'A' + 1, directory) == 0;
}

/// Asks for the boot drive and writes it ("C:") into `drive`; 0, or 4 after the message.
[[nodiscard]] int AskBootDrive(char* drive) {
  std::fputs("What is your boot drive (<Enter> for C:) ? ", stderr);
  char answer[kLineLimit + 1];
  // With no answer at all the default stands, as for an empty line.
  if (!ReadAnswer(answer) || answer[0] == '\0') std::strcpy(answer, "C:");
  for (char* c = answer; *c; ++c)
    *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  if (std::strlen(answer) == 1) std::strcat(answer, ":");
  if (!ValidDrive(answer)) {
    std::fprintf(stderr, "\"%s\" is not a valid drive.\n", answer);
    return 4;
  }
  std::strcpy(drive, answer);
  return 0;
}

/// Builds the paths of AUTOEXEC.BAT, its backup and the scratch file on `drive`.
void SetAutoexecPaths(InstallRun& run, const char* drive) {
  std::snprintf(run.autoexecPath, 256, "%s\\AUTOEXEC.BAT", drive);
  std::snprintf(run.backupPath, 256, "%s\\AUTOEXEC.BAK", drive);
  std::snprintf(run.scratchPath, 256, "%s\\AUTOEXEC.CV", drive);
}

/// Asks for the confirmation of the whole installation; true for Y.
[[nodiscard]] bool ConfirmInstall(const InstallRun& run) {
  std::string question = std::string("Install Corvane Utilities into ") + run.installDirectory;
  if (run.updateWanted) question += std::string(",\nand update ") + run.autoexecPath;
  question += " ? (Y or N) ";
  return AskYesNo(question.c_str());
}

void ReportInstalled(const InstallRun& run) {
  std::fputs("Your Corvane Utilities are now installed.\n", stderr);
  if (run.pathChanged)
    std::fprintf(stderr, "You must re-boot your PC before using them,\nor add %s to your PATH.\n",
                 run.installDirectory);
  if (!run.updateWanted) std::fputs("Be sure to set your PATH for these utilities.\n", stderr);
}

}  // namespace

bool AskYesNo(const char* question) {
  for (;;) {
    std::fputs(question, stderr);
    char answer[kLineLimit + 1];
    if (!ReadAnswer(answer)) return false;
    char first = FirstAnswerLetter(answer);
    if (first == 'Y') return true;
    if (first == 'N') return false;
  }
}

int FindInstallDirectory(InstallRun& run) {
  // The program's own file decides where the suite is installed.
  std::string hostDirectory = dos::ProgramFolder();
  char dosDirectory[256];
  if (hostDirectory.empty() || dos::HostPathToDosPath(hostDirectory.c_str(), dosDirectory) != 0) {
    std::fprintf(stderr, "The installer's directory %s is on no drive.\n", hostDirectory.c_str());
    return 4;
  }
  // The directory's DOS path ends in a backslash, like a program path cut at its name part.
  std::string directory = dosDirectory;
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  std::snprintf(run.installerDirectory, 256, "%s", directory.c_str());
  if (!FullPath(run.installerDirectory, run.installDirectory)) return 4;
  if (std::strlen(run.installDirectory) > 1 && LastChar(run.installDirectory) == '\\')
    run.installDirectory[std::strlen(run.installDirectory) - 1] = '\0';
  return 0;
}

void PrintInstallerUsage() {
  std::fputs(
      "Usage:  TESSARY-INSTALL\n"
      "\tInstalls the suite from the directory that holds it: makes the .BAT files from the\n"
      "\t.GBA templates and adds the directory to the PATH of AUTOEXEC.BAT on the boot drive\n",
      stderr);
  std::fprintf(stderr, "%s\n", dos::kVersionLine);
  std::fputs(kToolNotice, stderr);
}

int InstallerMain(int, char**) {
  InstallRun run;
  dos::DosVersion version = dos::GetDosVersion();
  if (version.major < 3) {
    std::fputs("You must have DOS 3.0 or higher to install Tessary\n", stderr);
    return 4;
  }
  run.atSignSupported = version.major > 3 || version.minor >= 30;
  if (FindInstallDirectory(run) != 0) return 4;
  run.updateWanted = AskYesNo("Do you want your AUTOEXEC.BAT file updated (Y or N) ? ");
  char bootDrive[256] = "";
  if (run.updateWanted && AskBootDrive(bootDrive) != 0) return 4;
  SetAutoexecPaths(run, bootDrive);
  if (!ConfirmInstall(run)) {
    std::fputs("Install aborted.\n", stderr);
    return 2;
  }
  if (ExpandTemplates(run) != 0 || (run.updateWanted && UpdateAutoexec(run) != 0)) {
    std::fputs("\aERROR: Corvane Utilities are not installed.\n", stderr);
    return 4;
  }
  ReportInstalled(run);
  return 0;
}
