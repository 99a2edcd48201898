#include "mover/recreate_tree.h"

#include <cstdio>

#include "lib/failure_report.h"
#include "lib/path.h"
#include "platform/services/dos.h"

namespace {

// Each level of the recursion needs this much room before it descends.
constexpr uint64_t kLevelMemory = 128;
constexpr uint8_t kSearchMask = dos::kAttrDirectory | dos::kAttrHidden | dos::kAttrSystem;

void DropTrailingDot(std::string& path) {
  if (!path.empty() && path.back() == '.') path.pop_back();
}

/// Points both paths at `name` inside their directories.
void NameEntry(std::string& source, size_t sourceEnd, std::string& destination,
               size_t destinationEnd, const char* name) {
  source.replace(sourceEnd + 1, std::string::npos, name);
  destination.replace(destinationEnd + 1, std::string::npos, name);
}

}  // namespace

int RecreateTree(std::string& source, std::string& destination) {
  if (dos::MakeDirectoryNamed(destination.c_str(),
                              CarriedLongName(source.c_str(), destination.c_str())) != 0) {
    ReportFailure("Can't create directory ", destination.c_str());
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
      ReportFailure("Error moving ", source.c_str());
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
    ReportFailure("Error removing ", source.c_str());
    return -1;
  }
  return 0;
}
