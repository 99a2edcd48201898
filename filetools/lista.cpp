#include "filetools/lista.h"

#include <algorithm>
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
#include "lib/walk_end.h"
#include "lib/walk_progress.h"
#include "lib/walker.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "platform/services/dos_name.h"
#include "platform/services/shown_text.h"

namespace {

const ToolFrame kListaFrame{"LISTA", "ADSHR", {}};

enum class Form { kListing, kBare, kSummary };

/// LISTA's options and the state of its run.
struct ListaRun {
  Form form = Form::kListing;
  WalkOptions walk;
  bool longNames = false;
  char filespec[kTextSize] = {};
  char walkSpec[kTextSize] = {};  // the filespec's full form, so that every path stays full
  SelectionRecord selection;
  Walker walker;
  char displayPath[kTextSize] = {};
  // The full form of the walk's directory, kept while the walk delivers its entries.
  std::string fullDirectoryOf;
  bool directoryIsFull = false;  // the directory is its own full form
  uint64_t files = 0;
  uint64_t directories = 0;
  uint64_t bytes = 0;
  bool headingDue = false;  // a new directory was entered; its heading waits for an entry
  std::string longNamesOf;  // the directory whose long names `longNameByName` holds
  std::map<std::string, std::string> longNameByName;
};

[[noreturn]] void ShowUsage(int code) {
  PrintModifierUsage(kListaFrame, "LISTA [path\\...file.ext]");
  std::fputs("  /BARE /LONG /NOLIST /BYEXTENSION /BYSIZE /BYTIME\n", stderr);
  PrintUsageEnd();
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
  std::printf("Volume in drive %c is %s\n", spec[0], dos::ShownText(label).c_str());
}

/// The long name of `name` in `directory` (a path ending in a backslash), as the platform reads
/// it: the host name, or an image's long name. The directory is read once for all its entries,
/// since the walk delivers them one after another.
const std::string& LongNameOf(ListaRun& run, const char* directory, const char* name) {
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

/// Ends the line of `entry`: with /LONG and a long name, `separator` and that name (UTF-8, so
/// it bypasses the code page's conversion; no control character can break the line).
void EndLine(ListaRun& run, const FoundEntry& entry, const char* separator) {
  const std::string& name =
      run.longNames ? LongNameOf(run, run.walker.Directory(), entry.name) : std::string();
  if (!name.empty()) {
    std::fputs(separator, stdout);
    dos::PrintHostText(dos::ShownText(name));
  }
  std::fputs("\n", stdout);
}

bool IsDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

/// `path` in full, as the output shows it; a path too long for that ends the run.
const char* DisplayedPath(ListaRun& run, const char* path) {
  if (!FullPath(path, run.displayPath)) dos::EndProgram(4);
  return run.displayPath;
}

/// The delivered entry's path in full, as DisplayedPath shows it. Where the directory is its
/// own full form, the full form of a plain 8.3 name in it is the directory and the name
/// upper-cased: the directory is checked once for all its entries.
const char* DisplayedEntryPath(ListaRun& run, const FoundEntry& entry) {
  const char* directory = run.walker.Directory();
  if (run.fullDirectoryOf != directory) {
    run.fullDirectoryOf = directory;
    char full[kTextSize];
    size_t length = run.fullDirectoryOf.size();
    // From its drive's root, a path's full form is never longer than the path, so the check
    // cannot fail on its own.
    bool fromRoot = length >= 3 && directory[1] == ':' && directory[2] == '\\';
    run.directoryIsFull = fromRoot && directory[length - 1] == '\\' && FullPath(directory, full) &&
                          run.fullDirectoryOf == full;
  }
  size_t length = run.fullDirectoryOf.size(), nameLength = std::strlen(entry.name);
  if (!run.directoryIsFull || !dos::IsValidShortName(entry.name) ||
      length + nameLength >= kTextSize)
    return DisplayedPath(run, run.walker.EntryPath());
  std::memcpy(run.displayPath, directory, length);
  for (size_t i = 0; i <= nameLength; ++i) run.displayPath[length + i] = UpperChar(entry.name[i]);
  return run.displayPath;
}

/// Writes `text` as ShownText shows it.
void PutShown(const char* text) {
  const char* end = text + std::strlen(text);
  if (std::none_of(text, end, dos::IsControlByte))
    std::fputs(text, stdout);
  else
    std::fputs(dos::ShownText(text).c_str(), stdout);
}

void ListEntry(ListaRun& run, int walkResult, const FoundEntry& entry) {
  if (walkResult == 2) run.headingDue = true;
  if (IsDotEntry(entry.name)) return;
  if (entry.attribute & dos::kAttrDirectory) {
    run.directories += 1;
  } else {
    run.files += 1;
    run.bytes += entry.size;
  }
  if (run.form == Form::kBare) {
    PutShown(DisplayedEntryPath(run, entry));
    EndLine(run, entry, "\t");
    return;
  }
  if (run.form != Form::kListing) return;
  if (run.headingDue)
    std::printf("\n%s\n", dos::ShownText(DisplayedPath(run, run.walker.Directory())).c_str());
  run.headingDue = false;
  PrintListingLine(entry, "");
  EndLine(run, entry, " ");
}

void PrintSummary(const ListaRun& run) {
  if (run.form == Form::kListing) std::putchar('\n');
  std::printf("  %s file%s", GroupDigits(run.files), run.files == 1 ? "" : "s");
  std::printf(", %s bytes\n", GroupDigits(run.bytes));
  std::printf("  %s director%s\n", GroupDigits(run.directories),
              run.directories == 1 ? "y" : "ies");
  uint32_t clusterBytes = 0;
  uint64_t freeBytes = 0;
  if (!GetDriveSpace(run.walkSpec, clusterBytes, freeBytes)) dos::EndProgram(4);
  std::printf("  %s bytes free\n", GroupDigits(freeBytes));
}

struct OrderOption {
  const char* keyword;
  WalkOrder order;
};

constexpr OrderOption kOrderOptions[] = {
    {"/BYSIZE", kOrderSize}, {"/BYTIME", kOrderDate}, {"/BYEXTENSION", kOrderExtension}};

[[nodiscard]] int HandleOption(ListaRun& run, char* piece) {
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
      run.walk.order = option.order;
      return 1;
    }
  }
  if (piece[0] == '/' || run.filespec[0] != '\0') return 0;
  std::strcpy(run.filespec, piece);  // pieces are at most 255 characters
  return 1;
}

}  // namespace

void WriteListaUsage() {
  ShowUsage(0);
}

int ListaMain(int argc, char** argv) {
  ListaRun run;
  run.selection.excludedAttributes = dos::kAttrVolume;
  ToolFrame frame = kListaFrame;
  frame.toolOptionHandler = [&run](char* piece) { return HandleOption(run, piece); };
  if (ParseCommandLine(frame, run.selection, argc, argv) != 0) ShowUsage(4);
  // As a listing is asked for: no filespec, a drive or a directory with a backslash lists
  // everything there.
  if (*NamePart(run.filespec) == '\0' && std::strlen(run.filespec) + 3 < kTextSize)
    std::strcat(run.filespec, "*.*");
  FilespecRefusal refusal = ValidateFilespec(frame, run.filespec, kSourceSpec);
  if (refusal == FilespecRefusal::kShape) ShowUsage(4);
  if (refusal != FilespecRefusal::kNone) dos::EndProgram(FilespecExitCode(refusal));
  if (!FullPath(run.filespec, run.walkSpec)) dos::EndProgram(4);
  ExcludeHiddenAndSystemUnlessRequired(run.selection);

  if (run.form == Form::kListing) PrintVolumeLine(run.walkSpec);
  // The bare form shows names alone, the summary adds up sizes, the listing shows it all.
  if (run.form == Form::kBare) run.walk.fields = 0;
  if (run.form == Form::kSummary) run.walk.fields = dos::kFieldSize;
  FoundEntry entry;
  dos::ProgressLine line = WalkStatusLine();
  WalkProgress progress(line, dos::SteadySeconds, "listed");
  int result = run.walker.Start(run.walkSpec, run.selection, run.walk, &entry, progress.Visit());
  for (; result > 0; result = run.walker.Next(&entry)) {
    ListEntry(run, result, entry);
    progress.Count(run.walker.EntryPath());
  }
  if (int code = EndRefusedWalk(result, ShowUsage)) return code;
  if (run.files + run.directories == 0)
    return ReportNoMatch(run.walker, "LISTA", "files", run.filespec);
  if (run.form != Form::kBare) PrintSummary(run);
  // A directory that could not be read to its end: the listing is not whole.
  return run.walker.Failed() ? 3 : 0;
}
