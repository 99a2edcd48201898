#include "install/autoexec.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "install/install_run.h"
#include "install/text_file.h"
#include "lib/keyword.h"
#include "lib/text.h"
#include "platform/services/dos.h"
#include "platform/services/dos_error.h"

namespace {

/// `element` without blanks around it and without a trailing '\'.
std::string_view PlainElement(std::string_view element) {
  size_t start = element.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  element = element.substr(start, element.find_last_not_of(" \t") - start + 1);
  if (!element.empty() && element.back() == '\\') element.remove_suffix(1);
  return element;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

/// Where the value of the PATH command in `line` begins, or -1 when the line is no PATH
/// command. Fills `upper` (as large as a line buffer) with the line in upper case.
[[nodiscard]] int PathValueOffset(const char* line, char* upper) {
  for (int i = 0;; ++i) {
    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
    if (upper[i] == '\0') break;
  }
  char* cursor = upper + std::strspn(upper, " \t");
  if (!MatchKeyword("PATH", cursor, 4)) return -1;
  if (*cursor != ' ' && *cursor != '=' && *cursor != '\t') return -1;
  // PATH %PATH%;... adds to a path set elsewhere, which is where the directory belongs.
  if (std::strstr(cursor, "%PATH%")) return -1;
  cursor += std::strspn(cursor, " =\t");
  return static_cast<int>(cursor - upper);
}

/// Puts the install directory first in `line` when it is a PATH command without it;
/// -1 when the line has no room for it.
[[nodiscard]] int AddToPathCommand(InstallRun& run, char* line, const LinePiece& piece,
                                   bool& pathFound) {
  char upper[kLineLimit + 1];
  int valueAt = PathValueOffset(line, upper);
  if (valueAt < 0) return 0;
  pathFound = true;
  if (PathIncludes(upper + valueAt, run.installDirectory)) return 0;
  char insert[258];
  std::snprintf(insert, sizeof insert, "%s;", run.installDirectory);
  if (!LineCanGrow(line, piece, static_cast<int>(std::strlen(insert)))) return -1;
  InsertText(line + valueAt, insert);
  run.pathChanged = true;
  return 0;
}

/// Copies AUTOEXEC.BAT into the scratch file with its PATH commands updated; 0, or -1 after
/// the message.
[[nodiscard]] int RewriteLines(InstallRun& run, TextReader& input, TextWriter& output,
                               bool& pathFound) {
  char line[kLineLimit + 1];
  LinePiece piece;
  int status = 0;
  while ((status = input.ReadLine(line, piece)) == 1) {
    if (piece.first && AddToPathCommand(run, line, piece, pathFound) != 0) {
      ReportLineTooLong(input.LineNumber(), run.autoexecPath);
      return -1;
    }
    if (int error = output.WriteLine(line, piece); error != 0) {
      std::fputs("Error writing ", stderr);
      dos::ReportSystemError(run.scratchPath, error);
      return -1;
    }
  }
  if (status == 0) return 0;
  std::fputs("Error reading ", stderr);
  dos::ReportSystemError(run.autoexecPath, dos::DosError());
  return -1;
}

/// Makes the scratch file the new AUTOEXEC.BAT and the old one AUTOEXEC.BAK.
[[nodiscard]] int SwapInScratch(const InstallRun& run) {
  // A backup that cannot be deleted makes the rename below fail, which is reported there.
  (void)dos::DeleteFile(run.backupPath);
  if (dos::RenameFile(run.autoexecPath, run.backupPath) != 0) {
    std::fputs("Error creating backup AUTOEXEC.BAK", stderr);
    return -1;
  }
  if (dos::RenameFile(run.scratchPath, run.autoexecPath) != 0) {
    std::fputs("Error updating AUTOEXEC.BAT", stderr);
    return -1;
  }
  std::fprintf(stderr, "%s updated.  Backup created in %s\n", run.autoexecPath, run.backupPath);
  return 0;
}

}  // namespace

bool PathIncludes(const char* value, const char* directory) {
  std::string_view wanted = PlainElement(directory);
  std::string_view rest = value;
  for (;;) {
    size_t end = rest.find(';');
    if (EqualNoCase(PlainElement(rest.substr(0, end)), wanted)) return true;
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end + 1);
  }
}

int UpdateAutoexec(InstallRun& run) {
  TextReader input;
  if (input.Open(run.autoexecPath) != 0) {
    std::fputs("Can't open ", stderr);
    dos::ReportSystemError(run.autoexecPath, dos::DosError());
    return -1;
  }
  TextWriter output;
  if (output.Create(run.scratchPath) != 0) {
    std::fputs("Can't create ", stderr);
    dos::ReportSystemError(run.scratchPath, dos::DosError());
    return -1;
  }
  bool pathFound = false;
  int status = RewriteLines(run, input, output, pathFound);
  // Everything was read from it: a failed close of the input loses nothing.
  (void)input.Close();
  if (output.Close() != 0 && status == 0) {
    std::fputs("Error writing ", stderr);
    dos::ReportSystemError(run.scratchPath, dos::DosError());
    status = -1;
  }
  // The scratch file is only a copy: AUTOEXEC.BAT is untouched whether or not it goes.
  if (status != 0) {
    (void)dos::DeleteFile(run.scratchPath);
    return -1;
  }
  if (run.pathChanged) return SwapInScratch(run);
  (void)dos::DeleteFile(run.scratchPath);
  if (pathFound)
    std::fprintf(stderr, "PATH already included %s.  No need to update %s\n", run.installDirectory,
                 run.autoexecPath);
  else
    std::fprintf(stderr,
                 "Warning: No PATH command was found in %s.  You must set\nyour path to "
                 "include %s.\n",
                 run.autoexecPath, run.installDirectory);
  return 0;
}
