/*
 * Turns typed paths into full 8.3 paths, finds where their name and variable parts begin, and
 * builds destination paths from them. FullPath resolves a path against the current directory and
 * passes the result through ShortenLongNames. RecreatedPartStart gives an offset taken from the
 * source filespec; DestinationPath applies it to a source directory and then adds the mapped name.
 * IsDirectory and MakePath cut the caller's buffer while they work and restore it before
 * returning, so that buffer must be writable.
 */
#include "lib/path.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/text.h"
#include "platform/services/code_page.h"
#include "platform/services/dos.h"
#include "platform/services/dos_name.h"

namespace {

constexpr uint8_t kHiddenSystemDirectory = 0x16;
constexpr uint8_t kHiddenSystem = 0x06;

bool EndsWith(const std::string& text, const char* tail) {
  size_t length = std::strlen(tail);
  return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

// The search resumes after the inserted text, so replacements are not scanned again. One pass
// turns three backslashes into two, which is why FullPath repeats the call until no pair is left.
void ReplaceAll(std::string& text, const char* from, const char* to) {
  size_t fromLength = std::strlen(from);
  size_t toLength = std::strlen(to);
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + toLength))
    text.replace(at, fromLength, to);
}

/// Removes `.` components and each `..` with the component before it, never above the root.
/// `body` begins with a backslash.
std::string ResolveComponents(const std::string& body) {
  std::vector<std::string> kept;
  size_t start = 1;
  while (true) {
    size_t end = body.find('\\', start);
    std::string component = body.substr(start, end == std::string::npos ? end : end - start);
    if (component == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (component != ".") {
      kept.push_back(component);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::string resolved;
  for (const std::string& component : kept) resolved += "\\" + component;
  return resolved.empty() ? "\\" : resolved;
}

/// The directory part for a path that does not begin at the root: the drive's current
/// directory, or `\++` when the drive cannot report it.
std::string CurrentDirectoryPart(const std::string& prefix, int drive) {
  std::string part = "\\";
  // Only a prefix of one letter and a colon has a current directory to ask for; a longer prefix
  // starts at the root.
  if (prefix.size() != 2) return part;
  char directory[kTextSize] = {};
  if (drive > 0 && dos::GetCurrentDirectory(drive, directory) == 0)
    part += directory;
  else
    part += "++";
  return part;
}

/// Copies one part (base or extension) of a destination name through its pattern part.
void MapPart(const char* pattern, const char* source, size_t limit, char*& out) {
  size_t written = 0;
  // Pattern and source advance together, so a literal replaces the source character at its
  // position. A?C* over xyz12 gives AyC12. A ? beyond the end of the source writes nothing, and a
  // * copies what is left and ends the part.
  for (; *pattern != '\0' && *pattern != '.' && written < limit; ++pattern) {
    if (*pattern == '*') {
      for (; *source != '\0' && *source != '.' && written < limit; ++written) *out++ = *source++;
      return;
    }
    bool sourceLeft = *source != '\0' && *source != '.';
    if (*pattern != '?') {
      *out++ = *pattern;
      ++written;
    } else if (sourceLeft) {
      *out++ = *source;
      ++written;
    }
    if (sourceLeft) ++source;
  }
}

const char* AfterDot(const char* text) {
  const char* dot = std::strchr(text, '.');
  return dot == nullptr ? "" : dot + 1;
}

/// True when `component` of a path is to be looked up as a long name: no 8.3 name, and nothing
/// that a path or a pattern spells itself.
bool MayBeLongName(const std::string& component) {
  if (component.empty() || component == "." || component == "..") return false;
  if (component.find_first_of("*?") != std::string::npos) return false;
  if (component.find("...") != std::string::npos) return false;
  std::string name = dos::UpperCase(component);
  // One final dot is dropped before the 8.3 test, so README. counts as a short name and is not
  // looked up.
  if (name.size() > 1 && name.back() == '.') name.pop_back();
  return !dos::IsValidShortName(name);
}

}  // namespace

// Each component is looked up below the part already shortened, so a long name inside a long-named
// directory is found through its parent's 8.3 name. Without `withName` the work stops where the
// variable part begins and the remainder is copied unchanged. If the result does not fit the
// buffer, `path` stays as typed.
std::string ShortenLongNames(char* path, bool withName) {
  const std::string text = path;
  size_t end = withName ? text.size() : static_cast<size_t>(WildPart(path) - path);
  size_t colon = text.find(':');
  size_t start = colon == std::string::npos || colon >= end ? 0 : colon + 1;
  std::string shortened = text.substr(0, start);
  std::string unmatched;
  while (start < end) {
    size_t slash = text.find('\\', start);
    if (slash == std::string::npos || slash >= end) {
      if (!withName) break;
      slash = text.size();
    }
    std::string component = text.substr(start, slash - start);
    std::string name;
    if (MayBeLongName(component)) {
      if (dos::FindLongName(shortened.c_str(), dos::CodePageToUtf8(component), name) == 0)
        component = name;
      else if (unmatched.empty() && component.find(',') == std::string::npos)
        unmatched = component;  // a comma more likely meant a list
    }
    shortened += component;
    start = slash;
    if (start < text.size()) shortened += text[start++];
  }
  shortened += text.substr(start);
  if (shortened.size() < kTextSize) std::strcpy(path, shortened.c_str());
  return unmatched;
}

// With C:\A\B current, ..\X becomes \A\B\..\X, then \A\X, and finally C:\A\X. Upper-casing comes
// after the long-name lookup because that lookup needs the typed case.
bool FullPath(const char* path, char* output) {
  std::string prefix;
  int drive = 0;
  const char* rest = path;
  if (const char* colon = std::strchr(path, ':')) {
    prefix.assign(path, colon + 1);
    unsigned char letter = static_cast<unsigned char>(UpperChar(path[0]));
    drive = std::isalpha(letter) ? letter - 'A' + 1 : 0;
    rest = colon + 1;
  } else {
    drive = dos::GetCurrentDrive() + 1;
    prefix = {static_cast<char>('A' + drive - 1), ':'};
  }
  std::string body;
  if (*rest != '\\') body = CurrentDirectoryPart(prefix, drive) + "\\";
  body += rest;
  size_t dots = body.rfind("...");
  // The marker must stand as a component of its own while dots are resolved. Once that is done,
  // the backslash after it is removed, so \A...\*.TXT ends up as \A\...*.TXT.
  if (dots != std::string::npos && dots > 0 && body[dots - 1] != '\\') body.insert(dots, "\\");
  // The added backslash marks the result as a directory: ResolveComponents keeps it as an empty
  // last component.
  if (EndsWith(body, "\\..") || EndsWith(body, "\\.")) body += '\\';
  while (body.find("\\\\") != std::string::npos) ReplaceAll(body, "\\\\", "\\");
  body = ResolveComponents(body);
  ReplaceAll(body, "...\\", "...");
  std::string full = prefix + body;
  // Long names are looked up as typed: a host drive compares them exactly.
  if (full.size() < kTextSize) {
    char shortened[kTextSize];
    std::strcpy(shortened, full.c_str());
    (void)ShortenLongNames(shortened, false);
    full = shortened;
  }
  for (char& c : full) c = UpperChar(c);
  if (full.size() >= kTextSize) {
    std::fprintf(stderr, "Path too long: %s\n", full.c_str());
    return false;
  }
  std::strcpy(output, full.c_str());
  return true;
}

const char* NamePart(const char* path) {
  if (const char* slash = std::strrchr(path, '\\')) {
    // A marker may be joined to the name, so the name in C:\A\...*.TXT is *.TXT.
    const char* dots = FindLast(slash + 1, "...");
    return dots != nullptr ? dots + 3 : slash + 1;
  }
  if (const char* dots = FindLast(path, "...")) return dots + 3;
  const char* colon = std::strchr(path, ':');
  return colon != nullptr ? colon + 1 : path;
}

char* NamePart(char* path) {
  return const_cast<char*>(NamePart(static_cast<const char*>(path)));
}

const char* WildPart(const char* path) {
  // Backs up from the first wildcard to the start of its component: in C:\A\B*\C.TXT the variable
  // part is B*\C.TXT. A wildcard takes precedence over a marker.
  if (const char* wild = std::strpbrk(path, "*?")) {
    while (wild > path && wild[-1] != '\\' && wild[-1] != ':') --wild;
    return wild;
  }
  if (const char* dots = std::strstr(path, "...")) return dots;
  return NamePart(path);
}

char* WildPart(char* path) {
  return const_cast<char*>(WildPart(static_cast<const char*>(path)));
}

bool SameName(const char* a, const char* b) {
  size_t lengthA = std::strlen(a), lengthB = std::strlen(b);
  if (lengthA > 0 && a[lengthA - 1] == '.') --lengthA;
  if (lengthB > 0 && b[lengthB - 1] == '.') --lengthB;
  return lengthA == lengthB && std::strncmp(a, b, lengthA) == 0;
}

std::string CarriedLongName(const char* source, const char* destination) {
  const char* name = NamePart(destination);
  bool same = SameName(NamePart(source), name);
  std::string longName;
  // The long name is fetched only when the DOS names agree or the destination contains a ~,
  // without which it is not considered as an alias.
  if ((!same && !std::strchr(name, '~')) || dos::GetLongName(source, longName) != 0) return {};
  return same || dos::IsAliasOf(name, longName) ? longName : std::string();
}

bool IsDirectory(char* path) {
  if (std::strpbrk(path, "*?") != nullptr) return false;
  const char* colon = std::strchr(path, ':');
  const char* rest = colon != nullptr ? colon + 1 : path;
  // A bare drive, an empty path and the root count as directories without a search, having no
  // entry of their own to find.
  if (rest[0] == '\0' || std::strcmp(rest, "\\") == 0) return true;
  size_t length = std::strlen(path);
  bool trailing = path[length - 1] == '\\';
  // The final backslash is removed for the search, which needs the directory's own name, and is
  // put back below on the way out.
  if (trailing) path[length - 1] = '\0';
  const char* name = NamePart(path);
  bool directory = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
  if (!directory) {
    dos::FindData found;
    // A search with this mask can also return ordinary files, so the directory bit of the entry
    // decides.
    directory = dos::FindFirst(path, kHiddenSystemDirectory, found) == 0 &&
                (found.attribute & dos::kAttrDirectory) != 0;
  }
  if (trailing) path[length - 1] = '\\';
  return directory;
}

// The output needs at most 13 bytes: 8, the dot, 3 and the terminator. The dot is written even
// without an extension, so README through *.* gives "README.", which SameName treats as README.
void MapDestinationName(const char* pattern, const char* source, char* output) {
  char* out = output;
  MapPart(pattern, source, 8, out);
  *out++ = '.';
  MapPart(AfterDot(pattern), AfterDot(source), 3, out);
  *out = '\0';
}

std::optional<size_t> RecreatedPartStart(const char* filespec) {
  std::string directory(filespec, NamePart(filespec));
  size_t wild = directory.find_first_of("*?");
  if (wild != std::string::npos) {
    size_t separator = directory.find_last_of("\\:", wild);
    return separator == std::string::npos ? 0 : separator + 1;
  }
  size_t marker = directory.find("...");
  if (marker != std::string::npos) return marker;
  return std::nullopt;
}

DestinationSplit SplitDestination(const char* spec) {
  const char* name = NamePart(spec);
  std::string directory(spec, static_cast<size_t>(name - spec));
  if (*name == '\0') return {directory, "*.*"};
  if (*name == '.') return {directory, std::string("*") + name};
  return {directory, name};
}

std::string DestinationDirectory(const char* directory, const char* sourceDirectory,
                                 std::optional<size_t> recreatedStart) {
  std::string path = directory;
  // The length test keeps the offset inside the source directory; an offset equal to its length
  // adds nothing.
  if (recreatedStart && *recreatedStart <= std::strlen(sourceDirectory))
    path += sourceDirectory + *recreatedStart;
  return path;
}

std::string DestinationPath(const char* directory, const char* sourceDirectory,
                            std::optional<size_t> recreatedStart, const char* pattern,
                            const char* name) {
  std::string path = DestinationDirectory(directory, sourceDirectory, recreatedStart);
  char mapped[16];
  MapDestinationName(pattern, name, mapped);
  return path + mapped;
}

int MakePath(char* path) {
  if (path[0] == '\0') return 0;
  char* start = path;
  if (char* colon = std::strchr(path, ':')) start = colon + 1;
  if (*start == '\\') ++start;
  for (char* slash = std::strchr(start, '\\'); slash != nullptr;
       slash = std::strchr(slash + 1, '\\')) {
    *slash = '\0';
    bool failed = !IsDirectory(path) && dos::MakeDirectory(path) != 0;
    *slash = '\\';
    if (failed) return -1;
  }
  // After a final backslash the loop has already handled the last directory.
  if (LastChar(path) == '\\' || IsDirectory(path)) return 0;
  return dos::MakeDirectory(path) == 0 ? 0 : -1;
}

int FileExists(const char* name) {
  dos::FindData found;
  return dos::FindFirst(name, kHiddenSystem, found) == 0 ? 1 : 0;
}
