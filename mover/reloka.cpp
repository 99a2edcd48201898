#include "mover/reloka.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "lib/failure_report.h"
#include "lib/filespec.h"
#include "lib/listing.h"
#include "lib/path.h"
#include "lib/selection.h"
#include "lib/text.h"
#include "lib/walk_end.h"
#include "lib/walker.h"
#include "mover/relocate.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "platform/services/shown_text.h"

namespace {

constexpr char kSyntax[] = "RELOKA path\\...file.ext [destination-filespec]";

const ToolFrame kRelokaFrame{"RELOKA", "ASH", {}};

/// Size of the destination name pattern, terminator included.
constexpr size_t kPatternSize = 20;

/// The command line's settings.
struct MoveOptions {
  bool listMoves = true;
  bool keepStructure = true;
  bool createPaths = false;
  char sourceSpec[kTextSize] = {};
  char destinationSpec[kTextSize] = {};
};

/// RELOKA's state for one run: its options, the walk over the selected directories and its
/// counts, and the moves' own state.
struct RelokaRun {
  MoveOptions options;
  char destinationDirectory[kTextSize] = {};  // full path, ends in '\'
  char namePattern[kPatternSize] = {};
  SelectionRecord selection;
  Walker walker;
  std::optional<size_t> relativeStart;  // where the recreated part of a walked directory begins
  uint32_t matched = 0;
  uint32_t moved = 0;
  bool anyFailed = false;
  bool directoryEntered = false;  // the walker entered a directory; kept across dot entries
  std::map<std::string, std::string> movedKeys;  // moved directories: entry key -> new path
  std::string keyedDirectory;        // the walked directory last tested against them ...
  bool keyedDirectoryMoved = false;  // ... and whether it lies in a moved tree
  DirectoryMover mover;
};

/// Copies a filespec piece into `target`, refusing one that does not fit.
void TakeFilespec(char* target, const char* piece) {
  // The terminating null needs room as well, so the longest piece accepted has kTextSize - 1
  // characters.
  if (std::strlen(piece) >= kTextSize) {
    std::fprintf(stderr, "Filespec too long: %s\n", piece);
    ShowRelokaUsage(4);
  }
  std::strcpy(target, piece);
}

void PrepareSource(RelokaRun& run) {
  char* spec = run.options.sourceSpec;
  char full[kTextSize];
  if (!FullPath(spec, full)) dos::EndProgram(4);
  std::strcpy(spec, full);
  FilespecRefusal refusal = ValidateFilespec(kRelokaFrame, spec, kSourceSpec);
  if (refusal == FilespecRefusal::kShape) ShowRelokaUsage(4);
  if (refusal != FilespecRefusal::kNone) dos::EndProgram(FilespecExitCode(refusal));
  run.relativeStart = RecreatedPartStart(spec);
}

void PrepareDestination(RelokaRun& run) {
  char full[kTextSize];
  if (!FullPath(run.options.destinationSpec, full)) dos::EndProgram(4);
  FilespecRefusal refusal = ValidateFilespec(kRelokaFrame, full, kDestinationSpec);
  if (refusal == FilespecRefusal::kShape) ShowRelokaUsage(4);
  if (refusal != FilespecRefusal::kNone) dos::EndProgram(FilespecExitCode(refusal));
  DestinationSplit split = SplitDestination(full);
  std::snprintf(run.namePattern, kPatternSize, "%s", split.namePattern.c_str());
  std::strcpy(run.destinationDirectory, split.directory.c_str());
  if (std::strpbrk(split.directory.c_str(), "*?") ||
      split.directory.find("...") != std::string::npos) {
    std::fputs("Wildcards not allowed in destination directory\n", stderr);
    ShowRelokaUsage(4);
  }
}

/// The destination of the delivered directory: directory, relative part, mapped name.
std::string DeliveredDestination(const RelokaRun& run, const FoundEntry& entry) {
  std::optional<size_t> recreated = run.options.keepStructure ? run.relativeStart : std::nullopt;
  return DestinationPath(run.destinationDirectory, run.walker.Directory(), recreated,
                         run.namePattern, entry.name);
}

/// A directory with a long name goes to the entry of that long name (and is refused there as
/// existing); an entry of its 8.3 name with another long name is another directory, and the
/// move takes a free alias. False after a message.
[[nodiscard]] bool ResolveByLongName(const std::string& source, std::string& destination) {
  if (destination.size() >= kTextSize) return true;  // refused as too long below
  std::string longName = CarriedLongName(source.c_str(), destination.c_str());
  if (longName.empty()) return true;
  char resolved[kTextSize];
  if (dos::ResolveLongName(destination.c_str(), longName, resolved) != 0) {
    ReportFailure("Can't move to ", destination.c_str(), dos::DosError());
    return false;
  }
  destination = resolved;
  return true;
}

/// Makes the parents of `destination` on the first directory of each one entered.
[[nodiscard]] bool MakeDestinationParents(const RelokaRun& run, const std::string& destination) {
  if (!run.options.keepStructure) return true;
  std::string parents(destination, 0, NamePart(destination.c_str()) - destination.c_str());
  if (MakePath(parents.data()) == 0) return true;
  ReportFailure("Can't make directory ", parents.c_str(), dos::DosError());
  return false;
}

/// `path` without a trailing '.', as a moved directory's path is compared.
std::string TrimmedPath(const std::string& path) {
  return !path.empty() && path.back() == '.' ? path.substr(0, path.size() - 1) : path;
}

/// Where this run moved the directory that `path` names, or "" when it moved none such.
std::string MovedTo(const RelokaRun& run, const std::string& path) {
  std::string key;
  if (dos::EntryKey(path.c_str(), key) != 0) return "";
  auto moved = run.movedKeys.find(key);
  return moved == run.movedKeys.end() ? "" : moved->second;
}

/// True when the delivered entry is a directory this run moved, or lies below one: the walk
/// meets it again where it went, and it is no new match.
bool MovedInThisRun(RelokaRun& run, const std::string& entryPath) {
  if (run.movedKeys.empty()) return false;
  std::string directory = run.walker.Directory();
  if (directory != run.keyedDirectory) {
    run.keyedDirectory = directory;
    run.keyedDirectoryMoved = false;
    // Each directory from below the root down to the one being walked.
    for (size_t at = directory.find('\\'); at != std::string::npos && !run.keyedDirectoryMoved;
         at = directory.find('\\', at + 1))
      if (at > 0 && directory[at - 1] != ':')
        run.keyedDirectoryMoved = !MovedTo(run, directory.substr(0, at)).empty();
  }
  if (run.keyedDirectoryMoved) return true;
  std::string movedTo = MovedTo(run, entryPath);
  if (movedTo.empty()) return false;
  // A second entry of a directory moved from its other one: the stale entry of an interrupted
  // move, which the move's settling takes away (and reports).
  if (movedTo != TrimmedPath(entryPath))
    SettleSecondEntry(run.mover, entryPath.c_str(), movedTo.c_str());
  return true;
}

/// Remembers the directory moved to `destination`, so that the walk does not take it again.
void NoteMoved(RelokaRun& run, const std::string& destination) {
  std::string key;
  if (dos::EntryKey(destination.c_str(), key) == 0) run.movedKeys[key] = TrimmedPath(destination);
  run.keyedDirectory.clear();
}

void MoveDelivered(RelokaRun& run, int walkResult, const FoundEntry& entry) {
  if (walkResult == 2) run.directoryEntered = true;
  // A directory's own "." and ".." entries are no directories to move.
  if (entry.name[0] == '.') return;
  if (MovedInThisRun(run, run.walker.EntryPath())) return;
  bool entered = run.directoryEntered;
  run.directoryEntered = false;
  run.matched += 1;
  std::string source = run.walker.EntryPath();
  std::string destination = DeliveredDestination(run, entry);
  if (!ResolveByLongName(source, destination)) {
    run.anyFailed = true;
    return;
  }
  if (entry.attribute & dos::kAttrReadOnly) {
    std::fprintf(stderr, "Won't move %s: Directory is Read-Only\n", dos::ShownText(source).c_str());
    run.anyFailed = true;
    return;
  }
  for (const std::string* path : {&source, &destination}) {
    if (path->size() < kTextSize) continue;
    std::fprintf(stderr, "%s too long: %s\n", path == &source ? "Path" : "Destination path",
                 dos::ShownText(*path).c_str());
    run.anyFailed = true;
    return;
  }
  if (run.options.createPaths && entered && !MakeDestinationParents(run, destination)) {
    run.anyFailed = true;
    return;
  }
  if (RelocateDirectory(run.mover, source.c_str(), destination.c_str()) != 0) {
    run.anyFailed = true;
    return;
  }
  run.moved += 1;
  NoteMoved(run, destination);
  if (run.options.listMoves) std::printf("Moved to %s\n", dos::ShownText(destination).c_str());
}

[[nodiscard]] int HandleOption(MoveOptions& options, char* piece) {
  if (MatchAbbreviation("/NOLIST", piece, 2)) return options.listMoves = false, 1;
  if (MatchAbbreviation("/FLATTEN", piece, 2)) return options.keepStructure = false, 1;
  if (MatchAbbreviation("/CREATE", piece, 2)) return options.createPaths = true, 1;
  if (MatchAbbreviation("/HELP", piece, 2) || MatchAbbreviation("/?", piece, 2)) ShowRelokaUsage(0);
  if (piece[0] == '/') return 0;
  if (options.sourceSpec[0] == '\0') return TakeFilespec(options.sourceSpec, piece), 1;
  if (options.destinationSpec[0] == '\0') return TakeFilespec(options.destinationSpec, piece), 1;
  return 0;
}

}  // namespace

void ShowRelokaUsage(int code) {
  PrintModifierUsage(kRelokaFrame, kSyntax);
  std::fputs("  /CREATE /FLATTEN /NOLIST\n", stderr);
  PrintUsageEnd();
  dos::EndProgram(code);
}

int RelokaMain(int argc, char** argv) {
  RelokaRun run;
  SelectionRecord& selection = run.selection;
  selection.excludedAttributes = dos::kAttrVolume;
  ToolFrame frame = kRelokaFrame;
  frame.toolOptionHandler = [&run](char* piece) { return HandleOption(run.options, piece); };
  if (ParseCommandLine(frame, selection, argc, argv) != 0) ShowRelokaUsage(4);
  if (run.options.sourceSpec[0] == '\0') {
    std::fputs("You must give a source filespec\n", stderr);
    return 4;
  }
  ExcludeHiddenAndSystemUnlessRequired(selection);
  selection.requiredAttributes = dos::kAttrDirectory;
  PrepareSource(run);
  PrepareDestination(run);
  FoundEntry entry;
  Walker& walker = run.walker;
  int result = walker.Start(run.options.sourceSpec, selection, {}, &entry);
  for (; result > 0; result = walker.Next(&entry)) MoveDelivered(run, result, entry);
  if (int code = EndRefusedWalk(result, ShowRelokaUsage)) return code;
  if (run.matched == 0)
    return ReportNoMatch(walker, "RELOKA", "directories", run.options.sourceSpec);
  std::printf("  %s directory(s) moved.\n", GroupDigits(run.moved));
  if (run.moved == 0) return 4;
  return run.anyFailed || walker.Failed() ? 3 : 0;
}
