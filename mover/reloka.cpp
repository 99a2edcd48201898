#include "mover/reloka.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "lib/filespec.h"
#include "lib/listing.h"
#include "lib/path.h"
#include "lib/selection.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "mover/mover_state.h"
#include "mover/relocate.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "platform/services/dos_error.h"
#include "platform/services/shown_text.h"

const char ToolName[] = "RELOKA";
const char ToolPlusLetters[] = "ASH";

MoverState mover;

namespace {

constexpr char kSyntax[] = "RELOKA path\\...file.ext [destination-filespec]";

/// Copies a filespec piece into `target`, refusing one that does not fit.
void TakeFilespec(char* target, const char* piece) {
  if (std::strlen(piece) >= kPathSize) {
    std::fprintf(stderr, "Filespec too long: %s\n", piece);
    ShowRelokaUsage(4);
  }
  std::strcpy(target, piece);
}

/// Where the part of the source that wildcards or "..." matched begins, if anywhere.
std::optional<size_t> FindRelativeStart(const char* sourceSpec) {
  std::string directory(sourceSpec, NamePart(sourceSpec) - sourceSpec);
  size_t wild = directory.find_first_of("*?");
  if (wild != std::string::npos) {
    size_t separator = directory.find_last_of("\\:", wild);
    return separator == std::string::npos ? 0 : separator + 1;
  }
  size_t marker = directory.find("...");
  if (marker != std::string::npos) return marker;
  return std::nullopt;
}

void PrepareSource() {
  char* spec = mover.options.sourceSpec;
  char full[kPathSize];
  FullPath(spec, full);
  std::strcpy(spec, full);
  if (ValidateFilespec(spec, kSourceSpec) != 0) ShowRelokaUsage(4);
  mover.run.relativeStart = FindRelativeStart(spec);
}

void PrepareDestination() {
  char full[kPathSize];
  FullPath(mover.options.destinationSpec, full);
  if (ValidateFilespec(full, kDestinationSpec) != 0) ShowRelokaUsage(4);
  char* name = NamePart(full);
  std::snprintf(mover.run.namePattern, kPatternSize, "%s", name);
  *name = '\0';
  std::strcpy(mover.run.destinationDirectory, full);
  if (std::strpbrk(full, "*?") || std::strstr(full, "...")) {
    std::fputs("Wildcards not allowed in destination directory\n", stderr);
    ShowRelokaUsage(4);
  }
  if (mover.run.namePattern[0] == '\0') std::strcpy(mover.run.namePattern, "*.*");
  if (mover.run.namePattern[0] == '.') InsertText(mover.run.namePattern, "*");
}

/// The destination of the delivered directory: directory, relative part, mapped name.
std::string DestinationPath() {
  std::string path = mover.run.destinationDirectory;
  size_t walked = std::strlen(mover.run.walkPath);
  if (mover.options.keepStructure && mover.run.relativeStart && *mover.run.relativeStart < walked)
    path += mover.run.walkPath + *mover.run.relativeStart;
  char name[kPatternSize];
  MapDestinationName(mover.run.namePattern, mover.run.entry.name, name);
  return path + name;
}

/// Makes the parents of `destination` on the first directory of each one entered.
bool MakeDestinationParents(const std::string& destination) {
  if (!mover.options.keepStructure) return true;
  std::string parents(destination, 0, NamePart(destination.c_str()) - destination.c_str());
  if (MakePath(parents.data()) == 0) return true;
  std::fputs("Can't make directory ", stderr);
  dos::ReportSystemError(dos::ShownText(parents).c_str());
  return false;
}

void MoveDelivered(int walkResult) {
  if (walkResult == 2) mover.run.directoryEntered = true;
  // A directory's own "." and ".." entries are no directories to move.
  if (mover.run.entry.name[0] == '.') return;
  bool entered = mover.run.directoryEntered;
  mover.run.directoryEntered = false;
  mover.run.matched += 1;
  std::string source = std::string(mover.run.walkPath) + mover.run.entry.name;
  std::string destination = DestinationPath();
  if (mover.run.entry.attribute & dos::kAttrReadOnly) {
    std::fprintf(stderr, "Won't move %s: Directory is Read-Only\n", dos::ShownText(source).c_str());
    mover.run.anyFailed = true;
    return;
  }
  for (const std::string* path : {&source, &destination}) {
    if (path->size() < kPathSize) continue;
    std::fprintf(stderr, "%s too long: %s\n", path == &source ? "Path" : "Destination path",
                 dos::ShownText(*path).c_str());
    mover.run.anyFailed = true;
    return;
  }
  if (mover.options.createPaths && entered && !MakeDestinationParents(destination)) {
    mover.run.anyFailed = true;
    return;
  }
  if (RelocateDirectory(source.c_str(), destination.c_str()) != 0) {
    mover.run.anyFailed = true;
    return;
  }
  mover.run.moved += 1;
  if (mover.options.listMoves) std::printf("Moved to %s\n", dos::ShownText(destination).c_str());
}

}  // namespace

void ShowRelokaUsage(int code) {
  PrintModifierUsage(kSyntax);
  std::fputs("  /CREATE /FLATTEN /NOLIST\nV2.0 Jan 11 1993\n", stderr);
  std::fputs("Part of the Tessary file tools; free to use and to share.\n", stderr);
  dos::EndProgram(code);
}

int ToolOptionHandler(char* piece) {
  MoveOptions& options = mover.options;
  if (MatchAbbreviation("/NOLIST", piece, 2)) return options.listMoves = false, 1;
  if (MatchAbbreviation("/FLATTEN", piece, 2)) return options.keepStructure = false, 1;
  if (MatchAbbreviation("/CREATE", piece, 2)) return options.createPaths = true, 1;
  if (MatchAbbreviation("/HELP", piece, 2) || MatchAbbreviation("/?", piece, 2)) ShowRelokaUsage(0);
  if (piece[0] == '/') return 0;
  if (options.sourceSpec[0] == '\0') return TakeFilespec(options.sourceSpec, piece), 1;
  if (options.destinationSpec[0] == '\0') return TakeFilespec(options.destinationSpec, piece), 1;
  return 0;
}

int RelokaMain(int argc, char** argv) {
  mover = MoverState{};
  selection.excludedAttributes = dos::kAttrVolume;
  if (ParseCommandLine(argc, argv) != 0) ShowRelokaUsage(4);
  if (mover.options.sourceSpec[0] == '\0') {
    std::fputs("You must give a source filespec\n", stderr);
    return 4;
  }
  for (uint16_t bit : {dos::kAttrHidden, dos::kAttrSystem})
    if (!(selection.requiredAttributes & bit)) selection.excludedAttributes |= bit;
  selection.requiredAttributes = dos::kAttrDirectory;
  PrepareSource();
  PrepareDestination();
  int result = WalkStart(mover.options.sourceSpec, mover.run.walkPath, &mover.run.entry,
                         selection.requiredAttributes, selection.excludedAttributes, false,
                         kOrderName, selection.before, selection.since);
  for (; result > 0; result = WalkNext(&mover.run.entry)) MoveDelivered(result);
  if (result < 0) ShowRelokaUsage(-result);
  if (mover.run.matched == 0) {
    std::fprintf(stderr, "RELOKA: No directories match %s\n", mover.options.sourceSpec);
    return WalkFailed() ? 4 : 2;
  }
  std::printf("  %s directory(s) moved.\n", GroupDigits(mover.run.moved));
  if (mover.run.moved == 0) return 4;
  return mover.run.anyFailed || WalkFailed() ? 3 : 0;
}
