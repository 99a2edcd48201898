#include "filetools/pruna.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "filetools/confirm.h"
#include "filetools/removal.h"
#include "lib/listing.h"
#include "lib/selection.h"
#include "lib/walk_end.h"
#include "lib/walker.h"
#include "platform/services/dos.h"
#include "platform/services/shown_text.h"

namespace {

constexpr char kSyntax[] = "PRUNA path\\...file.ext";

/// PRUNA's options and the state of its run.
struct PrunaRun {
  RemovalOptions options;
  SelectionRecord selection;
  Walker walker;
  uint32_t matched = 0;
  uint32_t removed = 0;
  bool anyRemoved = false;
  bool anyFailed = false;
  bool headerPending = false;  // a new directory was entered and its header not yet written
};

void RemoveDirectory(PrunaRun& run, const char* path, const FoundEntry& entry) {
  if (dos::RemoveDirectory(path) != 0) {
    ReportRefusal("Can't remove", path, dos::DosError());
    run.anyFailed = true;
    return;
  }
  run.anyRemoved = true;
  if (run.options.listing) {
    std::fputs("Removed ", stdout);
    PrintListingLine(entry, "\n");
  }
  run.removed += 1;
}

/// Handles one delivered entry; false when the user asked to stop.
bool HandleDirectory(PrunaRun& run, int walkResult, const FoundEntry& entry) {
  if (walkResult >= 2) run.headerPending = true;
  // "." and ".." open every subdirectory; the header waits for the first real entry.
  if (entry.name[0] == '.') return true;
  run.matched += 1;
  if (run.headerPending && run.options.listing) {
    std::printf("\n%s\n", dos::ShownText(run.walker.Directory()).c_str());
    run.headerPending = false;
  }
  const char* path = run.walker.EntryPath();
  ItemAnswer answer = DecideItem(run.options, "Remove directory %s\\ ? [N] ", "Can't remove", path);
  if (answer == ItemAnswer::kQuit) return false;
  if (answer == ItemAnswer::kReplaced) run.anyFailed = true;
  if (answer == ItemAnswer::kYes) RemoveDirectory(run, path, entry);
  return true;
}

const RemovalTool kPrunaTool{{"PRUNA", "ASH", {}}, kSyntax, "removed"};

}  // namespace

void WritePrunaUsage() {
  ShowRemovalUsage(kPrunaTool, 0);
}

int PrunaMain(int argc, char** argv) {
  PrunaRun run;
  RemovalTool tool = kPrunaTool;
  run.selection.excludedAttributes = dos::kAttrHidden | dos::kAttrSystem;
  ParseRemovalCommandLine(tool, run.options, run.selection, argc, argv);
  run.selection.requiredAttributes |= dos::kAttrDirectory;
  ConfirmRemoval(run.options, "Remove directories %s (No, Yes, Individually confirm) ? ");

  // Children first: everything below a directory is offered before the directory itself.
  // Without the listing, nothing but a directory's name is read.
  uint8_t fields = run.options.listing ? dos::kEveryField : 0;
  int walkEnd = WalkRemoval(tool, run.options, run.selection, {true, kOrderName, fields},
                            run.walker, [&run](int walkResult, const FoundEntry& entry) {
                              return HandleDirectory(run, walkResult, entry);
                            });
  if (walkEnd != 0) return walkEnd;
  if (run.matched == 0) return ReportNoMatch(run.walker, "PRUNA", "directories", run.options.spec);
  std::printf("Removed %s directories.\n", GroupDigits(run.removed));
  return RemovalExitCode(run.anyRemoved, run.anyFailed || run.walker.Failed());
}
