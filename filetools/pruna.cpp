#include "filetools/pruna.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "filetools/confirm.h"
#include "filetools/removal.h"
#include "lib/listing.h"
#include "lib/selection.h"
#include "lib/walker.h"
#include "platform/services/dos.h"

const char ToolName[] = "PRUNA";
const char ToolPlusLetters[] = "ASH";

namespace {

constexpr char kSyntax[] = "PRUNA path\\...file.ext";

/// PRUNA's options and the state of its run.
struct PrunaRun {
  RemovalOptions options;
  char path[kTextSize] = {};  // the walker leaves room in it for an entry name
  FoundEntry entry;
  uint32_t matched = 0;
  uint32_t removed = 0;
  bool anyRemoved = false;
  bool anyFailed = false;
  bool headerPending = false;  // a new directory was entered and its header not yet written
};

PrunaRun run;

void RemoveCurrentDirectory() {
  if (dos::RemoveDirectory(run.path) != 0) {
    ReportRefusal("Can't remove", run.path);
    run.anyFailed = true;
    return;
  }
  run.anyRemoved = true;
  if (run.options.listing) {
    std::fputs("Removed ", stdout);
    PrintListingLine(run.entry, "\n");
  }
  run.removed += 1;
}

/// Handles one delivered entry; false when the user asked to stop.
bool HandleDirectory(int walkResult) {
  if (walkResult >= 2) run.headerPending = true;
  // "." and ".." open every subdirectory; the header waits for the first real entry.
  if (run.entry.name[0] == '.') return true;
  run.matched += 1;
  if (run.headerPending && run.options.listing) {
    std::printf("\n%s\n", run.path);
    run.headerPending = false;
  }
  std::strcat(run.path, run.entry.name);
  ItemAnswer answer = DecideItem(run.options, "Remove directory %s\\ ? [N] ", run.path);
  if (answer == ItemAnswer::kQuit) return false;
  if (answer == ItemAnswer::kYes) RemoveCurrentDirectory();
  return true;
}

}  // namespace

void WritePrunaUsage() {
  ShowRemovalUsage(kSyntax, 0);
}

int ToolOptionHandler(char* piece) {
  return HandleRemovalOption(run.options, piece, kSyntax);
}

int PrunaMain(int argc, char** argv) {
  run = PrunaRun{};
  selection.excludedAttributes = dos::kAttrHidden | dos::kAttrSystem;
  if (ParseCommandLine(argc, argv) != 0) ShowRemovalUsage(kSyntax, 4);
  PrepareRemovalSpec(run.options, kSyntax);
  selection.requiredAttributes |= dos::kAttrDirectory;
  ConfirmRemoval(run.options, "Remove directories %s (No, Yes, Individually confirm) ? ");

  // Children first: everything below a directory is offered before the directory itself.
  WalkRemoval(run.options, run.path, &run.entry, true, HandleDirectory, kSyntax);
  if (run.matched == 0) {
    std::fprintf(stderr, "PRUNA: No directories match %s\n", run.options.spec);
    return 2;
  }
  std::printf("Removed %s directories.\n", GroupDigits(run.removed));
  return RemovalExitCode(run.anyRemoved, run.anyFailed);
}
