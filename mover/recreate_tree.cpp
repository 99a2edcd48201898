#include "mover/recreate_tree.h"

#include <cstdio>
#include <cstring>

#include "lib/failure_report.h"
#include "lib/path.h"
#include "lib/text.h"
#include "platform/services/dos.h"
#include "platform/services/dos_error.h"
#include "platform/services/shown_text.h"

namespace {

// Each level of the recursion needs this much room before it descends.
constexpr uint64_t kLevelMemory = 128;
// Hidden and system entries must be found too, or they would stay behind and block the removal of
// the source.
constexpr uint8_t kSearchMask = dos::kAttrDirectory | dos::kAttrHidden | dos::kAttrSystem;

void DropTrailingDot(std::string& path) {
  if (!path.empty() && path.back() == '.') path.pop_back();
}

/// Points both paths at `name` inside their directories.
void NameEntry(std::string& source, size_t sourceEnd, std::string& destination,
               size_t destinationEnd, const char* name) {
  // The end index is that of the backslash, which stays: with `C:\A\*.*` and 4, the text from 5 on
  // is replaced, giving `C:\A\X.TXT`.
  source.replace(sourceEnd + 1, std::string::npos, name);
  destination.replace(destinationEnd + 1, std::string::npos, name);
}

/// True when `destination` would lie inside the directory `source` (as the same directory,
/// whatever names lead to it).
bool InsideSource(const std::string& source, const std::string& destination) {
  for (size_t at = destination.find('\\'); at != std::string::npos;
       at = destination.find('\\', at + 1)) {
    bool same = false;
    if (at > 0 && destination[at - 1] != ':' &&
        dos::SameFile(destination.substr(0, at).c_str(), source.c_str(), same) == 0 && same)
      return true;
  }
  return false;
}

/// The refusal that the tree below `source`, moved to `destination`, would meet half-way: a
/// read-only directory (which cannot be removed once empty) or a path that would not fit. 0,
/// or 4 after a message.
[[nodiscard]] int CheckBelow(const std::string& source, const std::string& destination) {
  dos::FindData found;
  std::string pattern = source + "\\*.*";
  for (int more = dos::FindFirst(pattern.c_str(), kSearchMask, found); more == 0;
       more = dos::FindNext(found)) {
    bool directory = (found.attribute & dos::kAttrDirectory) != 0;
    if (directory && found.name[0] == '.') continue;
    std::string from = source + "\\" + found.name;
    std::string to = destination + "\\" + found.name;
    if (to.size() >= kTextSize) {
      std::fprintf(stderr, "Destination path too long: %s\n", dos::ShownText(to).c_str());
      return 4;
    }
    if (!directory) continue;
    if (found.attribute & dos::kAttrReadOnly) {
      std::fprintf(stderr, "Won't move %s: Directory is Read-Only\n", dos::ShownText(from).c_str());
      return 4;
    }
    if (int refused = CheckBelow(from, to)) return refused;
  }
  return 0;
}

/// True when the current directory of the source's drive lies in the tree at `source`, which
/// could then not be removed.
bool HoldsCurrentDirectory(const std::string& source) {
  char current[kTextSize];
  int drive = UpperChar(source[0]) - 'A' + 1;
  if (dos::GetCurrentDirectory(drive, current) != 0 || current[0] == '\0') return false;
  std::string path = source.substr(0, 3) + current;
  return path == source || path.rfind(source + "\\", 0) == 0;
}

}  // namespace

int CheckTreeMove(std::string source, std::string destination) {
  DropTrailingDot(source);
  DropTrailingDot(destination);
  if (InsideSource(source, destination)) {
    std::fputs("Directory cannot be moved to its own descendant\n", stderr);
    return 4;
  }
  if (HoldsCurrentDirectory(source)) {
    std::fprintf(stderr, "Won't move %s: %s\n", dos::ShownText(source).c_str(),
                 dos::DosErrorText(dos::kErrorCurrentDirectory));
    return 4;
  }
  return CheckBelow(source, destination);
}

int RecreateTree(std::string& source, std::string& destination) {
  if (dos::MakeDirectoryNamed(destination.c_str(),
                              CarriedLongName(source.c_str(), destination.c_str())) != 0) {
    ReportFailure("Can't create directory ", destination.c_str(), dos::DosError());
    return -1;
  }
  DropTrailingDot(source);
  DropTrailingDot(destination);
  size_t sourceEnd = source.size();
  size_t destinationEnd = destination.size();
  source += "\\*.*";
  destination += "\\";
  bool failed = false;
  dos::FindData found;
  for (int more = dos::FindFirst(source.c_str(), kSearchMask, found); more == 0;
       more = dos::FindNext(found)) {
    NameEntry(source, sourceEnd, destination, destinationEnd, found.name);
    if (found.attribute & dos::kAttrDirectory) {
      if (found.name[0] == '.') continue;
      if (dos::LargestFreeBlock() < kLevelMemory) {
        std::fputs("Out of memory\n", stderr);
        failed = true;
        break;
      }
      if (RecreateTree(source, destination) != 0) {
        source.resize(sourceEnd);
        destination.resize(destinationEnd);
        return -1;
      }
      continue;
    }
    if (dos::RenameFile(source.c_str(), destination.c_str()) != 0) {
      ReportFailure("Error moving ", source.c_str(), dos::DosError());
      failed = true;
      break;
    }
  }
  source.resize(sourceEnd);
  destination.resize(destinationEnd);
  if (failed) {
    std::fputs("Your directory tree may be split between old and new\n", stderr);
    return -1;
  }
  if (dos::RemoveDirectory(source.c_str()) != 0) {
    ReportFailure("Error removing ", source.c_str(), dos::DosError());
    return -1;
  }
  return 0;
}
