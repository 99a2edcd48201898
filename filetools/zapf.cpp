/*
 * Runs a delete command from its argument vector to its exit code. ZapfMain parses the options,
 * reads the cluster size, asks for confirmation and then walks the selection, with HandleFile
 * called back for each file found. One ZapfRun is passed by reference through these steps and
 * gathers the counts and flags from which the summary and the exit code are made. The cluster size
 * must be known before the first deletion, because clusters are added up file by file.
 */
#include "filetools/zapf.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "filetools/confirm.h"
#include "filetools/removal.h"
#include "lib/drive_space.h"
#include "lib/listing.h"
#include "lib/selection.h"
#include "lib/walk_end.h"
#include "lib/walker.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "platform/services/shown_text.h"

namespace {

constexpr char kSyntax[] = "ZAPF path\\...file.ext";
constexpr uint64_t kDirectoryEntryBytes = 32;

/// ZAPF's options and the state of its run.
struct ZapfRun {
  RemovalOptions options;
  SelectionRecord selection;
  Walker walker;
  uint32_t matched = 0;
  uint32_t deleted = 0;
  uint64_t totalBytes = 0;
  uint64_t clusters = 0;  // of the deleted files, and of their directory entries at the end
  uint32_t clusterBytes = 0;
  bool anyDeleted = false;
  bool anyFailed = false;
};

/// Whole clusters that `bytes` occupy.
uint64_t ClustersFor(const ZapfRun& run, uint64_t bytes) {
  // Rounds up, so with 2048-byte clusters 1 byte takes 1 cluster, 2049 bytes take 2 and an empty
  // file takes none. The division needs a nonzero clusterBytes, which both callers check first.
  return (bytes + run.clusterBytes - 1) / run.clusterBytes;
}

void DeleteFile(ZapfRun& run, const char* path, const FoundEntry& entry) {
  // A refused deletion is reported and remembered, but the walk goes on to the next file.
  if (dos::DeleteFile(path) != 0) {
    ReportRefusal("Can't delete", path, dos::DosError());
    run.anyFailed = true;
    return;
  }
  run.anyDeleted = true;
  if (run.options.listing) {
    std::fputs("Deleted ", stdout);
    PrintListingLine(entry, "\n");
  }
  run.totalBytes += entry.size;
  run.deleted += 1;
  if (run.clusterBytes > 1) run.clusters += ClustersFor(run, entry.size);
}

/// Handles one delivered file; false when the user asked to stop.
bool HandleFile(ZapfRun& run, int walkResult, const FoundEntry& entry) {
  // Counted before the question, so files the user declines still count as found and don't lead to
  // the no-match report.
  run.matched += 1;
  if (walkResult >= 2 && run.options.listing)
    std::printf("\n%s\n", dos::ShownText(run.walker.Directory()).c_str());
  const char* path = run.walker.EntryPath();
  ItemAnswer answer = DecideItem(run.options, "Delete %s ? [N] ", "Can't delete", path);
  if (answer == ItemAnswer::kQuit) return false;
  if (answer == ItemAnswer::kReplaced) run.anyFailed = true;
  if (answer == ItemAnswer::kYes) DeleteFile(run, path, entry);
  return true;
}

void PrintSummary(ZapfRun& run) {
  std::printf("Deleted %s files,  ", GroupDigits(run.deleted));
  std::printf("%s", GroupDigits(run.totalBytes));
  if (run.clusterBytes <= 1) {
    std::fputs(" bytes.\n", stdout);
    return;
  }
  // The directory entries of all deleted files together, rounded up once.
  run.clusters += ClustersFor(run, run.deleted * kDirectoryEntryBytes);
  std::printf(" (%s)", GroupDigits(run.clusters * run.clusterBytes));
  uint32_t clusterBytes = 0;
  uint64_t freeBytes = 0;
  // Asked again after the deletions, so the figure includes the space they gave back.
  if (!GetDriveSpace(run.options.spec, clusterBytes, freeBytes)) dos::EndProgram(4);
  std::printf(" bytes.  %s bytes free.\n", GroupDigits(freeBytes));
}

const RemovalTool kZapfTool{{"ZAPF", "ASH", {}}, kSyntax, "deleted"};

}  // namespace

void WriteZapfUsage() {
  ShowRemovalUsage(kZapfTool, 0);
}

int ZapfMain(int argc, char** argv) {
  ZapfRun run;
  RemovalTool tool = kZapfTool;
  run.selection.excludedAttributes = dos::kAttrDirectory | dos::kAttrVolume;
  ParseRemovalCommandLine(tool, run.options, run.selection, argc, argv);
  ExcludeHiddenAndSystemUnlessRequired(run.selection);
  uint64_t freeBytes = 0;
  if (!GetDriveSpace(run.options.spec, run.clusterBytes, freeBytes)) dos::EndProgram(4);
  ConfirmRemoval(run.options, "Delete %s (No, Yes, Individually confirm) ? ");

  // Without the listing, the summary's total is all that is read of a file.
  uint8_t fields = run.options.listing ? dos::kEveryField : dos::kFieldSize;
  int walkEnd = WalkRemoval(tool, run.options, run.selection, {false, kOrderName, fields},
                            run.walker, [&run](int walkResult, const FoundEntry& entry) {
                              return HandleFile(run, walkResult, entry);
                            });
  // A nonzero walk end becomes the exit code at once, without a summary, even if files were
  // already deleted.
  if (walkEnd != 0) return walkEnd;
  if (run.matched == 0) return ReportNoMatch(run.walker, "ZAPF", "files", run.options.spec);
  PrintSummary(run);
  // A failure in the walk itself counts like a refused file.
  return RemovalExitCode(run.anyDeleted, run.anyFailed || run.walker.Failed());
}
