#include "filetools/zapf.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "filetools/confirm.h"
#include "filetools/removal.h"
#include "lib/drive_space.h"
#include "lib/listing.h"
#include "lib/selection.h"
#include "lib/walker.h"
#include "platform/services/dos.h"

const char ToolName[] = "ZAPF";
const char ToolPlusLetters[] = "ASH";

namespace {

constexpr char kSyntax[] = "ZAPF path\\...file.ext";
constexpr uint64_t kDirectoryEntryBytes = 32;

/// ZAPF's options and the state of its run.
struct ZapfRun {
  RemovalOptions options;
  char path[kTextSize] = {};  // the walker leaves room in it for an entry name
  FoundEntry entry;
  uint32_t matched = 0;
  uint32_t deleted = 0;
  uint64_t totalBytes = 0;
  uint64_t clusters = 0;  // of the deleted files, and of their directory entries at the end
  uint32_t clusterBytes = 0;
  bool anyDeleted = false;
  bool anyFailed = false;
};

ZapfRun run;

/// Whole clusters that `bytes` occupy.
uint64_t ClustersFor(uint64_t bytes) {
  return (bytes + run.clusterBytes - 1) / run.clusterBytes;
}

void DeleteCurrentFile() {
  if (dos::DeleteFile(run.path) != 0) {
    ReportRefusal("Can't delete", run.path);
    run.anyFailed = true;
    return;
  }
  run.anyDeleted = true;
  if (run.options.listing) {
    std::fputs("Deleted ", stdout);
    PrintListingLine(run.entry, "\n");
  }
  run.totalBytes += run.entry.size;
  run.deleted += 1;
  if (run.clusterBytes > 1) run.clusters += ClustersFor(run.entry.size);
}

/// Handles one delivered file; false when the user asked to stop.
bool HandleFile(int walkResult) {
  run.matched += 1;
  if (walkResult >= 2 && run.options.listing) std::printf("\n%s\n", run.path);
  std::strcat(run.path, run.entry.name);
  ItemAnswer answer = DecideItem(run.options, "Delete %s ? [N] ", run.path);
  if (answer == ItemAnswer::kQuit) return false;
  if (answer == ItemAnswer::kYes) DeleteCurrentFile();
  return true;
}

void PrintSummary() {
  std::printf("Deleted %s files,  ", GroupDigits(run.deleted));
  std::printf("%s", GroupDigits(run.totalBytes));
  if (run.clusterBytes <= 1) {
    std::fputs(" bytes.\n", stdout);
    return;
  }
  // The directory entries of all deleted files together, rounded up once.
  run.clusters += ClustersFor(run.deleted * kDirectoryEntryBytes);
  std::printf(" (%s)", GroupDigits(run.clusters * run.clusterBytes));
  uint32_t clusterBytes = 0;
  uint64_t freeBytes = 0;
  GetDriveSpace(run.options.spec, clusterBytes, freeBytes);
  std::printf(" bytes.  %s bytes free.\n", GroupDigits(freeBytes));
}

}  // namespace

void WriteZapfUsage() {
  ShowRemovalUsage(kSyntax, 0);
}

int ToolOptionHandler(char* piece) {
  return HandleRemovalOption(run.options, piece, kSyntax);
}

int ZapfMain(int argc, char** argv) {
  run = ZapfRun{};
  selection.excludedAttributes = dos::kAttrDirectory | dos::kAttrVolume;
  if (ParseCommandLine(argc, argv) != 0) ShowRemovalUsage(kSyntax, 4);
  PrepareRemovalSpec(run.options, kSyntax);
  // Hidden and system files only when the command line asks for them with +H or +S.
  selection.excludedAttributes |=
      (dos::kAttrHidden | dos::kAttrSystem) & ~selection.requiredAttributes;
  uint64_t freeBytes = 0;
  GetDriveSpace(run.options.spec, run.clusterBytes, freeBytes);
  ConfirmRemoval(run.options, "Delete %s (No, Yes, Individually confirm) ? ");

  WalkRemoval(run.options, run.path, &run.entry, false, HandleFile, kSyntax);
  if (run.matched == 0) {
    std::fprintf(stderr, "ZAPF: No files match %s\n", run.options.spec);
    return 2;
  }
  PrintSummary();
  return RemovalExitCode(run.anyDeleted, run.anyFailed);
}
