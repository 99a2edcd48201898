#include "platform/services/dos_path.h"

#include <cctype>
#include <cstring>

#include "platform/services/code_page.h"
#include "platform/services/dos_error.h"
#include "platform/services/dos_name.h"
#include "platform/services/drive_table.h"

namespace dos {

namespace {

constexpr size_t kMaxPath = 255;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Plain loops: the string_view searches over the set "\\/" make a library call per character.
size_t LastSeparator(std::string_view text) {
  for (size_t i = text.size(); i-- > 0;)
    if (IsSeparator(text[i])) return i;
  return std::string_view::npos;
}

bool OnlySeparatorsFrom(std::string_view text, size_t from) {
  for (size_t i = from; i < text.size(); ++i)
    if (!IsSeparator(text[i])) return false;
  return true;
}

// The components of `dirText` (absolute, ending in a separator) from the memo of the last
// few, or nullptr when a component is no 8.3 name and must be resolved against the drive.
const DrivePath* MemoizedDirectory(std::string_view dirText) {
  DirectoryTextMemo& memo = Platform().directoryTexts;
  int page = CodePage();
  for (const DirectoryTextMemo::Entry& entry : memo.entries)
    if (entry.codePage == page && entry.text == dirText) return entry.plain ? &entry.path : nullptr;
  DirectoryTextMemo::Entry& entry = memo.entries[memo.next];
  memo.next = (memo.next + 1) % memo.entries.size();
  entry.codePage = page;
  entry.text = dirText;
  entry.path.clear();
  bool wild = false;
  entry.plain = ResolveComponents(dirText, entry.path, false, wild) == 0;
  return entry.plain ? &entry.path : nullptr;
}

}  // namespace

int ResolveComponents(std::string_view text, DrivePath& path, bool wildLast, bool& wild,
                      Drive* drive) {
  wild = false;
  if (!text.empty() && IsSeparator(text.front())) path.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    std::string_view part = text.substr(start, end - start);
    bool last = OnlySeparatorsFrom(text, end);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!path.empty()) path.pop_back();
      continue;
    }
    std::string name = UpperCase(part);
    if (name.size() > 1 && name.back() == '.' && name[name.size() - 2] != '.') name.pop_back();
    bool valid = IsValidShortName(name) || (last && wildLast && IsValidPattern(name));
    std::string named;
    if (!valid && drive && drive->FindLongName(path, CodePageToUtf8(part), named) == 0) {
      path.push_back(std::move(named));
      continue;
    }
    if (!valid) return last ? kErrorFileNotFound : kErrorPathNotFound;
    if (last) wild = HasWildcards(name);
    path.push_back(std::move(name));
  }
  return 0;
}

int ResolvePath(const char* text, ResolvedPath& resolved, bool wildLast) {
  size_t length = std::strlen(text);
  if (length > kMaxPath) return kErrorPathNotFound;
  std::string_view rest(text, length);
  PlatformState& state = Platform();
  resolved.drive = state.currentDrive;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    resolved.drive = std::toupper(static_cast<unsigned char>(rest[0])) - 'A';
    rest.remove_prefix(2);
  }
  Drive* drive = nullptr;
  if (int error = UseDrive(resolved.drive, drive)) return error;
  resolved.trailingSeparator =
      !rest.empty() && IsSeparator(rest.back()) && !OnlySeparatorsFrom(rest, 0);
  // An absolute path's directory part is taken from the memo; its last name is resolved here.
  size_t last = LastSeparator(rest);
  if (!rest.empty() && IsSeparator(rest.front()) && last + 1 < rest.size()) {
    if (const DrivePath* directory = MemoizedDirectory(rest.substr(0, last + 1))) {
      // Room for the last name, which would otherwise move every component once more.
      resolved.path.reserve(directory->size() + 1);
      resolved.path.assign(directory->begin(), directory->end());
      return ResolveComponents(rest.substr(last + 1), resolved.path, wildLast, resolved.wild,
                               drive);
    }
  }
  resolved.path = FindDrive(resolved.drive)->current;
  return ResolveComponents(rest, resolved.path, wildLast, resolved.wild, drive);
}

}  // namespace dos
