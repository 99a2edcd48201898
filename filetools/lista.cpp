#include "filetools/lista.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "lib/drive_space.h"
#include "lib/filespec.h"
#include "lib/listing.h"
#include "lib/path.h"
#include "lib/selection.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"

const char ToolName[] = "LISTA";
const char ToolPlusLetters[] = "ADSHR";

namespace {

enum class Form { kListing, kBare, kSummary };

/// LISTA's options and the state of its run.
struct ListaRun {
  Form form = Form::kListing;
  int order = kOrderName;
  char filespec[kTextSize] = {};
  char walkSpec[kTextSize] = {};  // the filespec's full form, so that every path stays full
  char path[kTextSize] = {};
  FoundEntry entry;
  char displayPath[kTextSize] = {};
  uint64_t files = 0;
  uint64_t directories = 0;
  uint64_t bytes = 0;
  bool headingDue = false;  // a new directory was entered; its heading waits for an entry
  bool longNames = false;
  std::string longNamesOf;  // the directory whose long names `longNameByName` holds
  std::map<std::string, std::string> longNameByName;
};

ListaRun run;

[[noreturn]] void ShowUsage(int code) {
  WriteListaUsage();
  dos::EndProgram(code);
}

/// Writes "Volume in drive X is LABEL" or "... has no label" for the drive of the full `spec`.
void PrintVolumeLine(const char* spec) {
  char pattern[] = "?:\\*.*";
  pattern[0] = spec[0];
  dos::FindData data;
  int found = dos::FindFirst(pattern, dos::kAttrVolume, data);
  while (found == 0 && (data.attribute & dos::kAttrVolume) == 0) found = dos::FindNext(data);
  if (found != 0) {
    std::printf("Volume in drive %c has no label\n", spec[0]);
    return;
  }
  // A label is stored as 11 characters without the dot of a file name.
  char label[13] = {};
  size_t out = 0;
  for (const char* c = data.name; *c != '\0'; ++c)
    if (*c != '.') label[out++] = *c;
  std::printf("Volume in drive %c is %s\n", spec[0], label);
}

/// The long name of `name` in the directory `directory` (a path ending in a backslash), as the
/// platform reads it: the host name, or an image's long name. The directory is read once for
/// all its entries, since the walk delivers them one after another.
const std::string& LongNameOf(const char* directory, const char* name) {
  if (run.longNamesOf != directory) {
    run.longNamesOf = directory;
    run.longNameByName.clear();
    std::string pattern = std::string(directory) + "*.*";
    dos::FindData data;
    for (int found = dos::FindFirst(pattern.c_str(), 0xFF, data); found == 0;
         found = dos::FindNext(data)) {
      if (!data.longName.empty()) run.longNameByName[data.name] = data.longName;
    }
  }
  static const std::string none;
  auto found = run.longNameByName.find(name);
  return found == run.longNameByName.end() ? none : found->second;
}

/// `separator` and the long name of the current entry, control characters shown as `?` so
/// that no name can break a line; nothing without /LONG or a long name.
std::string LongNameSuffix(const char* separator) {
  if (!run.longNames) return "";
  const std::string& name = LongNameOf(run.path, run.entry.name);
  if (name.empty()) return "";
  std::string shown = name;
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return separator + shown;
}

bool IsDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

void ListEntry(int walkResult) {
  if (walkResult == 2) run.headingDue = true;
  if (IsDotEntry(run.entry.name)) return;
  bool directory = (run.entry.attribute & dos::kAttrDirectory) != 0;
  if (directory) {
    run.directories += 1;
  } else {
    run.files += 1;
    run.bytes += run.entry.size;
  }
  if (run.form == Form::kBare) {
    std::printf("%s%s%s\n", FullPath(run.path, run.displayPath), run.entry.name,
                LongNameSuffix("\t").c_str());
    return;
  }
  if (run.form != Form::kListing) return;
  if (run.headingDue) std::printf("\n%s\n", FullPath(run.path, run.displayPath));
  run.headingDue = false;
  PrintListingLine(run.entry, (LongNameSuffix(" ") + "\n").c_str());
}

void PrintSummary() {
  if (run.form == Form::kListing) std::putchar('\n');
  std::printf("  %s file%s", GroupDigits(run.files), run.files == 1 ? "" : "s");
  std::printf(", %s bytes\n", GroupDigits(run.bytes));
  std::printf("  %s director%s\n", GroupDigits(run.directories),
              run.directories == 1 ? "y" : "ies");
  uint32_t clusterBytes = 0;
  uint64_t freeBytes = 0;
  GetDriveSpace(run.walkSpec, clusterBytes, freeBytes);
  std::printf("  %s bytes free\n", GroupDigits(freeBytes));
}

struct OrderOption {
  const char* keyword;
  int order;
};

constexpr OrderOption kOrderOptions[] = {
    {"/BYSIZE", kOrderSize}, {"/BYTIME", kOrderDate}, {"/BYEXTENSION", kOrderExtension}};

}  // namespace

void WriteListaUsage() {
  PrintModifierUsage("LISTA [path\\...file.ext]");
  std::fputs("  /BARE /LONG /NOLIST /BYEXTENSION /BYSIZE /BYTIME\nV2.0 Jan 11 1993\n", stderr);
  std::fputs("Part of the Tessary file tools; free to use and to share.\n", stderr);
}

int ToolOptionHandler(char* piece) {
  if (MatchAbbreviation("/HELP", piece, 2) || MatchAbbreviation("/?", piece, 2)) ShowUsage(0);
  if (MatchAbbreviation("/NOLIST", piece, 2)) {
    run.form = Form::kSummary;
    return 1;
  }
  if (MatchAbbreviation("/LONG", piece, 2)) {
    run.longNames = true;
    return 1;
  }
  if (MatchAbbreviation("/BARE", piece, 3)) {
    run.form = Form::kBare;
    return 1;
  }
  for (const OrderOption& option : kOrderOptions) {
    if (MatchAbbreviation(option.keyword, piece, 4)) {
      run.order = option.order;
      return 1;
    }
  }
  if (piece[0] == '/' || run.filespec[0] != '\0') return 0;
  std::strcpy(run.filespec, piece);  // pieces are at most 255 characters
  return 1;
}

int ListaMain(int argc, char** argv) {
  run = ListaRun{};
  selection.excludedAttributes = dos::kAttrVolume;
  if (ParseCommandLine(argc, argv) != 0) ShowUsage(4);
  // As a listing is asked for: no filespec, a drive or a directory with a backslash lists
  // everything there.
  if (*NamePart(run.filespec) == '\0' && std::strlen(run.filespec) + 3 < kTextSize)
    std::strcat(run.filespec, "*.*");
  if (ValidateFilespec(run.filespec, kSourceSpec) != 0) ShowUsage(4);
  FullPath(run.filespec, run.walkSpec);
  // Hidden and system entries only when the command line asks for them with +H or +S.
  selection.excludedAttributes |=
      (dos::kAttrHidden | dos::kAttrSystem) & ~selection.requiredAttributes;

  if (run.form == Form::kListing) PrintVolumeLine(run.walkSpec);
  int result =
      WalkStart(run.walkSpec, run.path, &run.entry, selection.requiredAttributes,
                selection.excludedAttributes, false, run.order, selection.before, selection.since);
  for (; result > 0; result = WalkNext(&run.entry)) ListEntry(result);
  if (result < 0) ShowUsage(-result);
  if (run.files + run.directories == 0) {
    std::fprintf(stderr, "LISTA: No files match %s\n", run.filespec);
    return 2;
  }
  if (run.form != Form::kBare) PrintSummary();
  return 0;
}
