#include "install/autoexec.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "install/installer_state.h"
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

/// Where the value of the PATH command in the line buffer begins, or -1 when the line is no
/// PATH command. Fills the upper-case copy.
int PathValueOffset() {
  char* upper = installer.upperLine;
  for (int i = 0;; ++i) {
    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(installer.line[i])));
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

/// Puts the install directory first in the line when it is a PATH command without it;
/// -1 when the line has no room for it.
int AddToPathCommand(const LinePiece& piece, bool& pathFound) {
  int valueAt = PathValueOffset();
  if (valueAt < 0) return 0;
  pathFound = true;
  if (PathIncludes(installer.upperLine + valueAt, installer.installDirectory)) return 0;
  char insert[258];
  std::snprintf(insert, sizeof insert, "%s;", installer.installDirectory);
  if (!LineCanGrow(installer.line, piece, static_cast<int>(std::strlen(insert)))) return -1;
  InsertText(installer.line + valueAt, insert);
  installer.pathChanged = true;
  return 0;
}

/// Copies AUTOEXEC.BAT into the scratch file with its PATH commands updated; 0, or -1 after
/// the message.
int RewriteLines(TextReader& input, TextWriter& output, bool& pathFound) {
  LinePiece piece;
  int status = 0;
  while ((status = input.ReadLine(installer.line, piece)) == 1) {
    if (piece.first && AddToPathCommand(piece, pathFound) != 0) {
      ReportLineTooLong(input.LineNumber(), installer.autoexecPath);
      return -1;
    }
    if (int error = output.WriteLine(installer.line, piece); error != 0) {
      std::fputs("Error writing ", stderr);
      dos::ReportSystemError(installer.scratchPath, error);
      return -1;
    }
  }
  if (status == 0) return 0;
  std::fputs("Error reading ", stderr);
  dos::ReportSystemError(installer.autoexecPath, dos::DosError());
  return -1;
}

/// Makes the scratch file the new AUTOEXEC.BAT and the old one AUTOEXEC.BAK.
int SwapInScratch() {
  // A backup that cannot be deleted makes the rename below fail, which is reported there.
  (void)dos::DeleteFile(installer.backupPath);
  if (dos::RenameFile(installer.autoexecPath, installer.backupPath) != 0) {
    std::fputs("Error creating backup AUTOEXEC.BAK", stderr);
    return -1;
  }
  if (dos::RenameFile(installer.scratchPath, installer.autoexecPath) != 0) {
    std::fputs("Error updating AUTOEXEC.BAT", stderr);
    return -1;
  }
  std::fprintf(stderr, "%s updated.  Backup created in %s\n", installer.autoexecPath,
               installer.backupPath);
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

int UpdateAutoexec() {
  TextReader input;
  if (input.Open(installer.autoexecPath) != 0) {
    std::fputs("Can't open ", stderr);
    dos::ReportSystemError(installer.autoexecPath, dos::DosError());
    return -1;
  }
  TextWriter output;
  if (output.Create(installer.scratchPath) != 0) {
    std::fputs("Can't create ", stderr);
    dos::ReportSystemError(installer.scratchPath, dos::DosError());
    return -1;
  }
  bool pathFound = false;
  int status = RewriteLines(input, output, pathFound);
  input.Close();
  if (output.Close() != 0 && status == 0) {
    std::fputs("Error writing ", stderr);
    dos::ReportSystemError(installer.scratchPath, dos::DosError());
    status = -1;
  }
  // The scratch file is only a copy: AUTOEXEC.BAT is untouched whether or not it goes.
  if (status != 0) {
    (void)dos::DeleteFile(installer.scratchPath);
    return -1;
  }
  if (installer.pathChanged) return SwapInScratch();
  (void)dos::DeleteFile(installer.scratchPath);
  if (pathFound)
    std::fprintf(stderr, "PATH already included %s.  No need to update %s\n",
                 installer.installDirectory, installer.autoexecPath);
  else
    std::fprintf(stderr,
                 "Warning: No PATH command was found in %s.  You must set\nyour path to "
                 "include %s.\n",
                 installer.autoexecPath, installer.installDirectory);
  return 0;
}
