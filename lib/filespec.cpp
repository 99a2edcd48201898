#include "lib/filespec.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lib/path.h"
#include "lib/text.h"
#include "platform/process/process.h"
#include "platform/services/code_page.h"
#include "platform/services/dos.h"
#include "platform/services/dos_error.h"
#include "platform/services/dos_name.h"
#include "platform/services/shown_text.h"

namespace {

void BlanksToCommas(char* text) {
  for (; *text != '\0'; ++text)
    if (*text == ' ') *text = ',';
}

bool HasControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return dos::IsControlByte(c); });
}

/// The 8.3 shape of one element: no drive, path, slash or control byte, at most one dot,
/// 8 + 3 characters.
bool IsValidName(const std::string& name) {
  if (name == "..") return true;
  if (name.find_first_of(":\\/") != std::string::npos || HasControlByte(name)) return false;
  size_t dot = name.find('.');
  if (dot == std::string::npos) return name.size() <= 8;
  return name.find('.', dot + 1) == std::string::npos && dot <= 8 && name.size() - dot - 1 <= 3;
}

/// Text after the first `*` of the base, or a `*` inside the extension, in a destination name.
bool HasTextAfterStar(const std::string& name) {
  size_t star = name.find('*');
  if (star != std::string::npos && star + 1 < name.size() && name[star + 1] != '.') return true;
  size_t dot = name.find('.');
  if (dot == std::string::npos) return false;
  size_t extensionStar = name.find('*', dot + 1);
  return extensionStar != std::string::npos && extensionStar + 1 != name.size();
}

/// Completes an exclude-list name: OLD becomes OLD.*, .BAK becomes *.BAK.
void CompleteName(std::string& name) {
  if (name.find('.') == std::string::npos) name += ".*";
  if (name.size() >= 2 && name[0] == '.' && name[1] != '.') name.insert(0, "*");
}

/// The elements of a list in order, each empty one that stands between commas dropped.
std::vector<std::string> SplitElements(const char* list) {
  std::vector<std::string> elements;
  const char* p = list;
  while (*p == ',') ++p;
  do {
    const char* end = std::strchr(p, ',');
    if (end == nullptr) end = p + std::strlen(p);
    elements.emplace_back(p, end);
    p = end;
    while (*p == ',') ++p;
  } while (*p != '\0');
  return elements;
}

/// Checks one element and completes it where the kind asks for it; false after a message.
[[nodiscard]] bool CheckElement(std::string& name, FilespecKind kind) {
  if (!IsValidName(name)) {
    std::fprintf(stderr, "\"%s\" is not a valid filename.\n", dos::ShownArgument(name).c_str());
    return false;
  }
  if (kind == kSourceSpec && (name.empty() || name[0] == '.')) {
    std::fprintf(stderr, "You must specify a filename: %s\n", name.c_str());
    return false;
  }
  if (kind == kNameListSpec) CompleteName(name);
  if (kind == kDestinationSpec && HasTextAfterStar(name)) {
    std::fputs("Destination component may not have characters after \"*\"\n", stderr);
    return false;
  }
  return true;
}

/// The fixed directory of a source filespec: the text before its variable part, without a
/// recursion marker that the fixed part would otherwise end in.
std::string FixedDirectory(const char* filespec) {
  std::string fixed(filespec, WildPart(filespec));
  size_t dots = fixed.find("...");
  if (dots != std::string::npos) fixed.erase(dots);
  return fixed;
}

/// False after the message when the filespec names a drive letter that no drive is mapped to;
/// every tool says so in the same words, which name the setting to change.
[[nodiscard]] bool DriveMapped(const ToolFrame& tool, const char* filespec) {
  if (filespec[0] == '\0' || filespec[1] != ':') return true;
  unsigned char letter = static_cast<unsigned char>(std::toupper(filespec[0]));
  char directory[kTextSize];
  // A drive that is mapped but not ready is the platform's to report, with its reason.
  if (std::isalpha(letter) && (dos::GetCurrentDirectory(letter - 'A' + 1, directory) == 0 ||
                               dos::DosError() != dos::kErrorInvalidDrive))
    return true;
  std::fprintf(stderr,
               "%s: Invalid drive %c: (neither the drive file nor TESSARY_DRIVES maps it)\n",
               tool.toolName, filespec[0]);
  return false;
}

/// After a message about a path that holds `unmatched`: it is no long name either, and where
/// the short names are.
void HintLongName(const std::string& unmatched) {
  if (unmatched.empty()) return;
  std::fprintf(stderr,
               "No entry there has the long name \"%s\"; LISTA /LONG shows short names with "
               "their long names.\n",
               dos::ShownArgument(unmatched).c_str());
}

/// Checks the recursion marker "..." of a filespec, if it has one, and puts a backslash
/// before it where none stands; 0, or 1 after a message.
[[nodiscard]] int CheckRecursionMarker(char* filespec, FilespecKind kind) {
  char* dots = std::strstr(filespec, "...");
  if (dots == nullptr) return 0;
  if (dots != filespec && dots[-1] != '\\' && dots[-1] != ':') {
    if (std::strlen(filespec) + 1 >= kTextSize) {
      std::fprintf(stderr, "Filespec too long: %s\n", filespec);
      return 1;
    }
    InsertText(dots++, "\\");
  }
  if (kind == kDestinationSpec) {
    std::fputs("\"...\" not allowed in destination filespec.\n", stderr);
    return 1;
  }
  if (std::strstr(dots + 3, "...") != nullptr) {
    std::fputs("Multiple \"...\" not allowed.\n", stderr);
    return 1;
  }
  const char* rest = dots + 3;
  if (*rest == '\\') ++rest;
  if (std::strchr(rest, '\\') != nullptr) {
    std::fputs("Directories not allowed after \"...\"\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace

int ValidateNameList(char* list, FilespecKind kind) {
  BlanksToCommas(list);
  std::vector<std::string> elements = SplitElements(list);
  if (kind == kDestinationSpec && elements.size() > 1) {
    std::fputs("Multiple filenames not allowed in destination spec.\n", stderr);
    return 1;
  }
  std::string normalised;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!CheckElement(elements[i], kind)) return 1;
    if (i > 0) normalised += ',';
    normalised += elements[i];
  }
  if (normalised.size() >= kTextSize) {
    std::fprintf(stderr, "Name list too long: %s\n", normalised.c_str());
    return 1;
  }
  std::strcpy(list, normalised.c_str());
  return 0;
}

int FilespecExitCode(FilespecRefusal refusal) {
  switch (refusal) {
    case FilespecRefusal::kNone:
      return 0;
    case FilespecRefusal::kNoDirectory:
      return 1;
    case FilespecRefusal::kShape:
    case FilespecRefusal::kNoDrive:
      break;
  }
  return 4;
}

int CheckFilespecShape(char* filespec, FilespecKind kind, std::string& unmatched) {
  // No control byte can stand in a name, and none may reach the walk: a typing slip, a script
  // variable or a character that the code page lacks is refused before anything is selected.
  if (HasControlByte(filespec)) {
    std::fprintf(stderr, "Invalid character in filespec: %s\n",
                 dos::ShownArgument(filespec).c_str());
    return 1;
  }
  unmatched = ShortenLongNames(filespec, kind == kDestinationSpec);
  BlanksToCommas(filespec);
  if (CheckRecursionMarker(filespec, kind) != 0) return 1;
  char* name = NamePart(filespec);
  const char* comma = std::strchr(filespec, ',');
  if (comma != nullptr && comma < name) {
    std::fputs("Multiple name-specs not allowed in directory paths.\n", stderr);
    HintLongName(unmatched);
    return 1;
  }
  if (kind == kDestinationSpec && (WildPart(filespec) < name || comma != nullptr)) {
    std::fputs("Wildcards not allowed in destination directory\n", stderr);
    HintLongName(unmatched);
    return 1;
  }
  return 0;
}

FilespecRefusal CheckFilespecPlace(const ToolFrame& tool, const char* filespec, FilespecKind kind,
                                   const std::string& unmatched) {
  if (!DriveMapped(tool, filespec)) return FilespecRefusal::kNoDrive;
  if (kind != kSourceSpec) return FilespecRefusal::kNone;
  std::string fixed = FixedDirectory(filespec);
  // The platform has written why a drive is not ready; the tool says which path it hit.
  uint8_t attribute = 0;
  bool found = dos::GetAttributes(fixed.c_str(), attribute) == 0;
  // A directory's attributes say what a search for it would (the root and `.` have none).
  if (found && (attribute & dos::kAttrDirectory)) return FilespecRefusal::kNone;
  bool notReady = !found && dos::DosError() == dos::kErrorNotReady;
  if (!notReady && IsDirectory(fixed.data())) return FilespecRefusal::kNone;
  std::fprintf(stderr, "%s: %s: %s\n", tool.toolName,
               notReady ? "Drive not ready" : "Path not found", fixed.c_str());
  if (!notReady) HintLongName(unmatched);
  return FilespecRefusal::kNoDirectory;
}

FilespecRefusal ValidateFilespec(const ToolFrame& tool, char* filespec, FilespecKind kind) {
  std::string unmatched;
  if (CheckFilespecShape(filespec, kind, unmatched) != 0) return FilespecRefusal::kShape;
  FilespecRefusal refusal = CheckFilespecPlace(tool, filespec, kind, unmatched);
  if (refusal != FilespecRefusal::kNone) return refusal;
  return ValidateNameList(NamePart(filespec), kind) != 0 ? FilespecRefusal::kShape
                                                         : FilespecRefusal::kNone;
}
