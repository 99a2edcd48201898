#include "install/installer.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "install/autoexec.h"
#include "install/installer_state.h"
#include "install/templates.h"
#include "install/text_file.h"
#include "lib/path.h"
#include "lib/selection.h"
#include "lib/text.h"
#include "platform/process/linux_options.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"

InstallerState installer;

namespace {

/// Reads one answer line into the line buffer: its first kLineLimit characters are kept and
/// the rest of the line is dropped, so that it cannot answer the next question. False at the
/// end of the input.
bool ReadAnswer() {
  char* answer = installer.line;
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

char FirstAnswerLetter() {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(installer.line[0])));
}

/// True when `drive` ("C:") names a drive whose current directory DOS can report.
bool ValidDrive(const char* drive) {
  if (std::strlen(drive) != 2 || drive[1] != ':') return false;
  if (drive[0] < 'A' || drive[0] > 'Z') return false;
  char directory[256];
  return dos::GetCurrentDirectory(drive[0] - 'A' + 1, directory) == 0;
}

/// Asks for the boot drive and writes it ("C:") into `drive`; 0, or 4 after the message.
int AskBootDrive(char* drive) {
  std::fputs("What is your boot drive (<Enter> for C:) ? ", stderr);
  char* answer = installer.line;
  // With no answer at all the default stands, as for an empty line.
  if (!ReadAnswer() || answer[0] == '\0') std::strcpy(answer, "C:");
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
void SetAutoexecPaths(const char* drive) {
  std::snprintf(installer.autoexecPath, 256, "%s\\AUTOEXEC.BAT", drive);
  std::snprintf(installer.backupPath, 256, "%s\\AUTOEXEC.BAK", drive);
  std::snprintf(installer.scratchPath, 256, "%s\\AUTOEXEC.CV", drive);
}

/// Asks for the confirmation of the whole installation; true for Y.
bool ConfirmInstall() {
  std::string question =
      std::string("Install Corvane Utilities into ") + installer.installDirectory;
  if (installer.updateWanted) question += std::string(",\nand update ") + installer.autoexecPath;
  question += " ? (Y or N) ";
  return AskYesNo(question.c_str());
}

void ReportInstalled() {
  std::fputs("Your Corvane Utilities are now installed.\n", stderr);
  if (installer.pathChanged)
    std::fprintf(stderr, "You must re-boot your PC before using them,\nor add %s to your PATH.\n",
                 installer.installDirectory);
  if (!installer.updateWanted)
    std::fputs("Be sure to set your PATH for these utilities.\n", stderr);
}

}  // namespace

bool AskYesNo(const char* question) {
  for (;;) {
    std::fputs(question, stderr);
    if (!ReadAnswer()) return false;
    char first = FirstAnswerLetter();
    if (first == 'Y') return true;
    if (first == 'N') return false;
  }
}

int FindInstallDirectory() {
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
  std::snprintf(installer.installerDirectory, 256, "%s", directory.c_str());
  if (!FullPath(installer.installerDirectory, installer.installDirectory)) dos::EndProgram(4);
  if (std::strlen(installer.installDirectory) > 1 && LastChar(installer.installDirectory) == '\\')
    installer.installDirectory[std::strlen(installer.installDirectory) - 1] = '\0';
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
  dos::DosVersion version = dos::GetDosVersion();
  if (version.major < 3) {
    std::fputs("You must have DOS 3.0 or higher to install Tessary\n", stderr);
    return 4;
  }
  installer.atSignSupported = version.major > 3 || version.minor >= 30;
  installer.pathChanged = false;
  if (FindInstallDirectory() != 0) return 4;
  installer.updateWanted = AskYesNo("Do you want your AUTOEXEC.BAT file updated (Y or N) ? ");
  char bootDrive[256] = "";
  if (installer.updateWanted && AskBootDrive(bootDrive) != 0) return 4;
  SetAutoexecPaths(bootDrive);
  if (!ConfirmInstall()) {
    std::fputs("Install aborted.\n", stderr);
    return 2;
  }
  if (ExpandTemplates() != 0 || (installer.updateWanted && UpdateAutoexec() != 0)) {
    std::fputs("\aERROR: Corvane Utilities are not installed.\n", stderr);
    return 4;
  }
  ReportInstalled();
  return 0;
}
