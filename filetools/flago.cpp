#include "filetools/flago.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lib/filespec.h"
#include "lib/listing.h"
#include "lib/path.h"
#include "lib/selection.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "platform/services/dos_error.h"

const char ToolName[] = "FLAGO";
const char ToolPlusLetters[] = "ASHR";

namespace {

constexpr char kChangeLetters[] = "ASHR";

/// FLAGO's program-wide state.
struct FlagoRun {
  uint16_t setMask = 0;
  uint16_t clearMask = 0;
  bool listing = true;
  char filespec[kTextSize] = {};
  char walkSpec[kTextSize] = {};  // the filespec's full form, so that every path stays full
  uint32_t selected = 0;
  uint32_t changed = 0;
  char path[kTextSize] = {};
  FoundEntry entry;
  char displayPath[kTextSize] = {};
};

FlagoRun run;

[[noreturn]] void ShowUsage(int code) {
  WriteFlagoUsage();
  dos::EndProgram(code);
}

bool IsChange(const char* argument) {
  return argument[0] == '+' || (argument[0] == '-' && std::strchr(argument, '.') == nullptr);
}

void UpperCase(char* text) {
  for (; *text != '\0'; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

/// Reads the changes that follow the program name; returns how many arguments they took.
int ReadChanges(int argc, char** argv) {
  int count = 0;
  while (count + 1 < argc && IsChange(argv[count + 1])) {
    char* change = argv[++count];
    UpperCase(change);
    int bits = ParseAttributeLetters(kChangeLetters, change + 1);
    if (bits < 0) ShowUsage(4);
    (change[0] == '+' ? run.setMask : run.clearMask) |= static_cast<uint16_t>(bits);
  }
  return count;
}

void ChangeEntry(int walkResult) {
  run.selected += 1;
  if (run.listing && walkResult == 2) std::printf("\n%s\n", FullPath(run.path, run.displayPath));
  std::strcat(run.path, run.entry.name);
  run.entry.attribute = static_cast<uint8_t>((run.entry.attribute | run.setMask) & ~run.clearMask);
  if (dos::SetAttributes(run.path, run.entry.attribute) != 0) {
    std::fputs("Can't set attributes of ", stderr);
    dos::ReportSystemError(FullPath(run.path, run.displayPath));
    return;
  }
  run.changed += 1;
  if (run.listing) PrintListingLine(run.entry, "\n");
}

}  // namespace

void WriteFlagoUsage() {
  PrintModifierUsage("FLAGO [+ASHR] [-ASHR] path\\...file.ext");
  std::fputs("  /NOLIST\nV2.0 Jan 11 1993\n", stderr);
  std::fputs("Part of the Tessary file tools; free to use and to share.\n", stderr);
}

int ToolOptionHandler(char* piece) {
  if (MatchAbbreviation("/NOLIST", piece, 2)) {
    run.listing = false;
    return 1;
  }
  if (MatchAbbreviation("/HELP", piece, 2) || MatchAbbreviation("/?", piece, 2)) ShowUsage(0);
  if (piece[0] == '/' || run.filespec[0] != '\0') return 0;
  std::strcpy(run.filespec, piece);  // pieces are at most 255 characters
  return 1;
}

int FlagoMain(int argc, char** argv) {
  run = FlagoRun{};
  if (argc < 3) ShowUsage(4);
  int changes = ReadChanges(argc, argv);
  if (run.setMask == 0 && run.clearMask == 0) {
    std::fputs("You must specify attributes to change immediately after FLAGO.\n", stderr);
    ShowUsage(4);
  }
  if (run.setMask & run.clearMask) {
    std::fputs("Conflicting attribute changes.\n", stderr);
    dos::EndProgram(4);
  }
  argv[changes] = argv[0];
  argv += changes;
  argc -= changes;
  selection.excludedAttributes = dos::kAttrDirectory | dos::kAttrVolume;
  if (ParseCommandLine(argc, argv) != 0) ShowUsage(4);
  if (ValidateFilespec(run.filespec, kSourceSpec) != 0) ShowUsage(4);
  // A full path cannot grow when FullPath shows it later, also below a deep current directory.
  FullPath(run.filespec, run.walkSpec);

  int result =
      WalkStart(run.walkSpec, run.path, &run.entry, selection.requiredAttributes,
                selection.excludedAttributes, false, kOrderName, selection.before, selection.since);
  for (; result > 0; result = WalkNext(&run.entry)) ChangeEntry(result);
  if (result < 0) ShowUsage(-result);
  if (run.selected == 0) {
    std::fprintf(stderr, "FLAGO: No files match %s\n", run.filespec);
    return 2;
  }
  std::printf("  Set attributes of %s file%s.\n", GroupDigits(run.changed),
              run.changed == 1 ? "" : "s");
  return run.changed == run.selected ? 0 : 3;
}
