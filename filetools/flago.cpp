/*
 * Changes the attributes of the files a filespec selects. FlagoMain first gathers the leading +
 * and - arguments into two masks, then has ParseCommandLine fill in the filespec and the
 * selection, with HandleOption taking the pieces that are FLAGO's own. The walk hands each match
 * to ChangeEntry, and one FlagoRun carries the masks, the walker and the counts from step to step.
 * The exit code follows from how many of the selected files were changed.
 */
#include "filetools/flago.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lib/failure_report.h"
#include "lib/filespec.h"
#include "lib/listing.h"
#include "lib/path.h"
#include "lib/selection.h"
#include "lib/text.h"
#include "lib/walk_end.h"
#include "lib/walk_progress.h"
#include "lib/walker.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "platform/services/shown_text.h"

namespace {

constexpr char kChangeLetters[] = "ASHR";
const ToolFrame kFlagoFrame{"FLAGO", "ASHR", {}};

/// FLAGO's state for one run.
struct FlagoRun {
  uint16_t setMask = 0;
  uint16_t clearMask = 0;
  bool listing = true;
  char filespec[kTextSize] = {};
  char walkSpec[kTextSize] = {};  // the filespec's full form, so that every path stays full
  SelectionRecord selection;
  Walker walker;
  uint32_t selected = 0;
  uint32_t changed = 0;
  char displayPath[kTextSize] = {};
};

[[noreturn]] void ShowUsage(int code) {
  PrintModifierUsage(kFlagoFrame, "FLAGO [+ASHR] [-ASHR] path\\...file.ext");
  std::fputs("  /NOLIST\n", stderr);
  PrintUsageEnd();
  dos::EndProgram(code);
}

/// Reads the changes that follow the program name; returns how many arguments they took.
[[nodiscard]] int ReadChanges(FlagoRun& run, int argc, char** argv) {
  int count = 0;
  // Stops at the first argument that is no specifier, so changes count only ahead of the filespec;
  // several add up, +R +H setting both bits.
  while (count + 1 < argc && IsAttributeSpecifier(argv[count + 1])) {
    char* change = argv[++count];
    UpperCase(change);
    int bits = ParseAttributeLetters(kChangeLetters, change + 1);
    if (bits < 0) ShowUsage(4);
    (change[0] == '+' ? run.setMask : run.clearMask) |= static_cast<uint16_t>(bits);
  }
  return count;
}

/// `path` in full, as the output shows it; a path too long for that ends the run.
const char* DisplayedPath(FlagoRun& run, const char* path) {
  if (!FullPath(path, run.displayPath)) dos::EndProgram(4);
  return run.displayPath;
}

void ChangeEntry(FlagoRun& run, int walkResult, FoundEntry& entry) {
  run.selected += 1;
  // A result of 2 marks the first entry from a new directory, whose heading goes out once, before
  // its files.
  if (run.listing && walkResult == 2)
    std::printf("\n%s\n", dos::ShownText(DisplayedPath(run, run.walker.Directory())).c_str());
  const char* path = run.walker.EntryPath();
  // With +R -A, an attribute of 0x20 becomes 0x21 and then 0x01. FlagoMain refuses masks that
  // share a bit, so the order of the two steps cannot matter.
  entry.attribute = static_cast<uint8_t>((entry.attribute | run.setMask) & ~run.clearMask);
  if (dos::SetAttributes(path, entry.attribute) != 0) {
    int error = dos::DosError();
    // The walk goes on after a failure, but the file stays counted in `selected` and not in
    // `changed`, so the run cannot end with 0.
    ReportFailure("Can't set attributes of ", DisplayedPath(run, path), error);
    return;
  }
  run.changed += 1;
  if (run.listing) PrintListingLine(entry, "\n");
}

[[nodiscard]] int HandleOption(FlagoRun& run, char* piece) {
  if (MatchAbbreviation("/NOLIST", piece, 2)) {
    run.listing = false;
    return 1;
  }
  if (MatchAbbreviation("/HELP", piece, 2) || MatchAbbreviation("/?", piece, 2)) ShowUsage(0);
  // An unknown switch and a second filespec are both turned down here.
  if (piece[0] == '/' || run.filespec[0] != '\0') return 0;
  std::strcpy(run.filespec, piece);  // pieces are at most 255 characters
  return 1;
}

}  // namespace

void WriteFlagoUsage() {
  ShowUsage(0);
}

int FlagoMain(int argc, char** argv) {
  FlagoRun run;
  if (argc < 3) ShowUsage(4);
  int changes = ReadChanges(run, argc, argv);
  if (run.setMask == 0 && run.clearMask == 0) {
    std::fputs("You must specify attributes to change immediately after FLAGO.\n", stderr);
    ShowUsage(4);
  }
  if (run.setMask & run.clearMask) {
    std::fputs("Conflicting attribute changes.\n", stderr);
    dos::EndProgram(4);
  }
  // Moves the program name over the last change: for FLAGO +R -A *.TXT, `changes` is 2, argv[2]
  // becomes FLAGO and argc drops from 4 to 2, leaving FLAGO *.TXT to parse.
  argv[changes] = argv[0];
  argv += changes;
  argc -= changes;
  run.selection.excludedAttributes = dos::kAttrDirectory | dos::kAttrVolume;
  ToolFrame frame = kFlagoFrame;
  // The handler refers to this run, so it goes into a local copy of the constant frame.
  frame.toolOptionHandler = [&run](char* piece) { return HandleOption(run, piece); };
  if (ParseCommandLine(frame, run.selection, argc, argv) != 0) ShowUsage(4);
  FilespecRefusal refusal = ValidateFilespec(frame, run.filespec, kSourceSpec);
  if (refusal == FilespecRefusal::kShape) ShowUsage(4);
  if (refusal != FilespecRefusal::kNone) dos::EndProgram(FilespecExitCode(refusal));
  // A full path cannot grow when FullPath shows it later, also below a deep current directory.
  if (!FullPath(run.filespec, run.walkSpec)) dos::EndProgram(4);

  FoundEntry entry;
  dos::ProgressLine line = WalkStatusLine();
  WalkProgress progress(line, dos::SteadySeconds, "changed");
  // Each change starts from the whole attribute byte; only the listing shows size and date.
  WalkOptions walk;
  if (!run.listing)
    walk.fields = dos::kFieldReadOnly | dos::kFieldHiddenSystem | dos::kFieldArchive;
  int result = run.walker.Start(run.walkSpec, run.selection, walk, &entry, progress.Visit());
  for (; result > 0; result = run.walker.Next(&entry)) {
    ChangeEntry(run, result, entry);
    progress.Count(run.walker.EntryPath());
  }
  if (int code = EndRefusedWalk(result, ShowUsage)) return code;
  if (run.selected == 0) return ReportNoMatch(run.walker, "FLAGO", "files", run.filespec);
  std::printf("  Set attributes of %s file%s.\n", GroupDigits(run.changed),
              run.changed == 1 ? "" : "s");
  // An incomplete walk gives 3 if anything was changed, otherwise 4; a complete one that changed 4
  // of 5 files gives 3.
  if (run.walker.Failed()) return run.changed > 0 ? 3 : 4;
  return run.changed == run.selected ? 0 : 3;
}
