#include "install/templates.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "install/install_run.h"
#include "install/text_file.h"
#include "lib/path.h"
#include "lib/text.h"
#include "platform/services/dos.h"
#include "platform/services/dos_error.h"

namespace {

constexpr char kKeyword[] = "%CVPATH%";
constexpr int kKeywordLength = sizeof kKeyword - 1;

char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

/// True when `text` begins with `keyword`, compared ignoring case.
bool StartsWithNoCase(const char* text, const char* keyword) {
  for (; *keyword; ++text, ++keyword)
    if (Upper(*text) != Upper(*keyword)) return false;
  return true;
}

/// The template's path with its extension replaced by ".BAT".
void OutputPathFor(const char* templatePath, char* outputPath) {
  std::snprintf(outputPath, 256, "%s", templatePath);
  char* dot = std::strrchr(NamePart(outputPath), '.');
  if (dot) *dot = '\0';
  size_t length = std::strlen(outputPath);
  std::snprintf(outputPath + length, 256 - length, ".BAT");
}

/// Replaces every keyword in `line`; -1 when the line has no room for the directory.
[[nodiscard]] int ReplaceKeywords(const InstallRun& run, char* line, const LinePiece& piece) {
  int growth = static_cast<int>(std::strlen(run.installDirectory)) - kKeywordLength;
  while (const char* found = FindTextNoCase(line, kKeyword)) {
    if (!LineCanGrow(line, piece, growth)) return -1;
    char* at = line + (found - line);
    DeleteChars(at, kKeywordLength);
    InsertText(at, run.installDirectory);
  }
  return 0;
}

/// Copies the template into the output line by line, expanded; 0, or -1 after the message.
[[nodiscard]] int CopyExpanded(const InstallRun& run, TextReader& input, TextWriter& output,
                               const char* templatePath, const char* outputPath) {
  char line[kLineLimit + 1];
  LinePiece piece;
  int status = 0;
  while ((status = input.ReadLine(line, piece)) == 1) {
    if (!run.atSignSupported && piece.first && line[0] == '@') DeleteChars(line, 1);
    if (ReplaceKeywords(run, line, piece) != 0) {
      ReportLineTooLong(input.LineNumber(), templatePath);
      return -1;
    }
    if (int error = output.WriteLine(line, piece); error != 0) {
      std::fputs("Error writing ", stderr);
      dos::ReportSystemError(outputPath, error);
      return -1;
    }
  }
  if (status == 0) return 0;
  std::fputs("Error reading ", stderr);
  dos::ReportSystemError(templatePath, dos::DosError());
  return -1;
}

/// Turns the template `name` of the installer's directory into its batch file.
[[nodiscard]] int ExpandTemplate(const InstallRun& run, const char* name) {
  char templatePath[256];
  char outputPath[256];
  std::snprintf(templatePath, sizeof templatePath, "%s%s", run.installerDirectory, name);
  OutputPathFor(templatePath, outputPath);
  TextReader input;
  if (input.Open(templatePath) != 0) {
    std::fputs("Can't open ", stderr);
    dos::ReportSystemError(templatePath, dos::DosError());
    return -1;
  }
  TextWriter output;
  if (output.Create(outputPath) != 0) {
    std::fputs("Can't create ", stderr);
    dos::ReportSystemError(outputPath, dos::DosError());
    return -1;
  }
  int status = CopyExpanded(run, input, output, templatePath, outputPath);
  // Everything was read from it: a failed close of the input loses nothing.
  (void)input.Close();
  if (output.Close() != 0 && status == 0) {
    std::fputs("Error writing ", stderr);
    dos::ReportSystemError(outputPath, dos::DosError());
    status = -1;
  }
  // A batch file that stops part-way would run only half of its commands.
  // The failure is reported already; a batch file that cannot be deleted stays for the user.
  if (status != 0) (void)dos::DeleteFile(outputPath);
  return status;
}

}  // namespace

const char* FindTextNoCase(const char* text, const char* keyword) {
  if (*keyword == '\0') return text;
  char first = keyword[0];
  bool letter = std::isalpha(static_cast<unsigned char>(first)) != 0;
  for (const char* at = text; *at; ++at) {
    bool candidate = letter ? Upper(*at) == Upper(first) : *at == first;
    if (candidate && StartsWithNoCase(at, keyword)) return at;
  }
  return nullptr;
}

int ExpandTemplates(const InstallRun& run) {
  std::string pattern = std::string(run.installerDirectory) + "*.GBA";
  dos::FindData found;
  for (int status = dos::FindFirst(pattern.c_str(), 0, found); status == 0;
       status = dos::FindNext(found))
    if (ExpandTemplate(run, found.name) != 0) return -1;
  return 0;
}
