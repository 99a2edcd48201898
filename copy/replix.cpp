#include "copy/replix.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "copy/copy_engine.h"
#include "copy/copy_options.h"
#include "copy/destination.h"
#include "copy/failure_report.h"
#include "lib/filespec.h"
#include "lib/listing.h"
#include "lib/path.h"
#include "lib/selection.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"

const char ToolName[] = "REPLIX";
const char ToolPlusLetters[] = "ASHR";

namespace {

constexpr size_t kBackupSpecLimit = sizeof CopyOptions::backupSpec - 1;

struct Option {
  const char* keyword;
  int minimum;
  void (*apply)();  // null: /BACKUP, matched by keyword with a value
};

// Tried in this order; the first match wins.
const Option kOptions[] = {
    {"/NOLIST", 2, [] { copyOptions.listing = false; }},
    {"/FLATTEN", 2, [] { copyOptions.keepStructure = false; }},
    {"/VERIFY", 2, [] { copyOptions.verify = true; }},
    {"/NOVERIFY", 4, [] { copyOptions.verify = false; }},
    {"/IFMISSING", 4, [] { copyOptions.ifMissing = true; }},
    {"/IFEXISTS", 4, [] { copyOptions.ifExists = true; }},
    {"/IFNEWER", 4, [] { copyOptions.ifNewer = true; }},
    {"/IFOLDER", 4, [] { copyOptions.ifOlder = true; }},
    {"/OVERWRITE", 3, [] { copyOptions.overwrite = true; }},
    {"/BACKUP", 3, nullptr},
    {"/MODIFIED", 2,
     [] {
       copyOptions.modified = true;
       selection.requiredAttributes |= dos::kAttrArchive;
     }},
    {"/SUBDIRS", 2, [] { copyOptions.subdirs = true; }},
    {"/TOUCH", 2, [] { copyOptions.touch = true; }},
    {"/ATTRIBUTES", 3, [] { copyOptions.copyAttributes = true; }},
    {"/BYSIZE", 4, [] { copyOptions.order = kOrderSize; }},
    {"/BYTIME", 4, [] { copyOptions.order = kOrderDate; }},
    {"/BYEXTENSION", 4, [] { copyOptions.order = kOrderExtension; }},
    {"/CREATE", 2, [] { copyOptions.createPath = true; }},
    {"/HELP", 2, [] { PrintUsage(0); }},
    {"/?", 2, [] { PrintUsage(0); }},
};

[[noreturn]] void RefuseBackupSpec(const char* spec) {
  std::fprintf(stderr, "Backup spec too long: %s\n", spec);
  PrintUsage(4);
}

// /BACKUP[:spec]: 1 taken, 0 not a valid form of it. A spec that is too long or not a valid
// name list ends the program with the usage text.
int TakeBackupOption(char* piece) {
  char* cursor = piece;
  if (!MatchKeyword("/BACKUP", cursor, 3)) return 0;
  if (*cursor == '\0') {
    copyOptions.backup = true;
    return 1;
  }
  if ((*cursor != ':' && *cursor != '=') || cursor[1] == '\0') return 0;
  const char* spec = cursor + 1;
  if (std::strlen(spec) > kBackupSpecLimit) RefuseBackupSpec(spec);
  char completed[256];
  std::snprintf(completed, sizeof completed, "%s", spec);
  if (ValidateNameList(completed, kNameListSpec) != 0) PrintUsage(4);
  if (std::strlen(completed) > kBackupSpecLimit) RefuseBackupSpec(spec);
  std::strcpy(copyOptions.backupSpec, completed);
  copyOptions.backup = true;
  return 1;
}

int TakeOption(char* piece) {
  for (const Option& option : kOptions) {
    if (!option.apply) {
      if (TakeBackupOption(piece)) return 1;
      continue;
    }
    if (MatchAbbreviation(option.keyword, piece, option.minimum)) {
      option.apply();
      return 1;
    }
  }
  return 0;
}

[[noreturn]] void Refuse(const char* message) {
  std::fputs(message, stderr);
  dos::EndProgram(4);
}

// The checks between the options (steps that need no file system).
void CheckOptions() {
  const CopyOptions& o = copyOptions;
  if ((o.ifMissing && (o.ifExists || o.ifNewer || o.ifOlder)) || (o.ifNewer && o.ifOlder))
    Refuse("Conflicting /IF modifiers\n");
  if (copyRun.sourceSpec[0] == '\0') Refuse("You must give a source filespec\n");
  selection.excludedAttributes |=
      (dos::kAttrHidden | dos::kAttrSystem) & ~selection.requiredAttributes;
  if (o.ifExists || o.ifNewer || o.ifOlder) copyOptions.overwrite = true;
  if (o.overwrite && o.ifMissing) Refuse("Conflicting /IF and/or /OVERWRITE modifiers.\n");
}

// Where, in the source directory text, the part begins that is recreated below the destination.
int RelativeStart(const char* directory) {
  const char* wild = std::strpbrk(directory, "*?");
  if (wild) {
    while (wild > directory && wild[-1] != '\\' && wild[-1] != ':') --wild;
    return static_cast<int>(wild - directory);
  }
  const char* recursion = std::strstr(directory, "...");
  return recursion ? static_cast<int>(recursion - directory) : -1;
}

void PrepareSource() {
  char* spec = copyRun.sourceSpec;
  if (*NamePart(spec) == '\0') std::strncat(spec, "*.*", 255 - std::strlen(spec));
  if (ValidateFilespec(spec, kSourceSpec) != 0) PrintUsage(4);
  if (copyOptions.subdirs && !std::strstr(spec, "...")) {
    if (std::strlen(spec) + 3 >= sizeof copyRun.sourceSpec) {
      std::fprintf(stderr, "Source filespec too long: %s\n", spec);
      dos::EndProgram(4);
    }
    InsertText(NamePart(spec), "...");
  }
  std::strcpy(copyRun.sourcePath, spec);
  *NamePart(copyRun.sourcePath) = '\0';
  copyRun.relativeStart = RelativeStart(copyRun.sourcePath);
}

void PrepareDestinationSpec() {
  char* spec = copyRun.destinationSpec;
  if (spec[0] == '\0') FullPath("", spec);
  if (ValidateFilespec(spec, kDestinationSpec) != 0) PrintUsage(4);
  char last = LastChar(spec);
  if (last != '\\' && last != ':' && IsDirectory(spec)) {
    if (std::strlen(spec) >= sizeof copyRun.destinationSpec - 1) {
      std::fprintf(stderr, "Destination path too long: %s\\\n", spec);
      dos::EndProgram(4);
    }
    std::strcat(spec, "\\");
  }
  char* name = NamePart(spec);
  if (*name == '\0') std::strcpy(copyRun.namePattern, "*.*");
  if (*name == '.') std::snprintf(copyRun.namePattern, 256, "*%s", name);
  if (*name != '\0' && *name != '.') std::strcpy(copyRun.namePattern, name);
  std::snprintf(copyRun.destDir, sizeof copyRun.destDir, "%.*s", static_cast<int>(name - spec),
                spec);
  EnsureDestinationDirectory(copyRun.destDir, copyOptions.createPath);
}

// Appending mode: the one destination is opened before the walk, or the run ends.
void OpenJoinedDestination() {
  if (AnyIfModifier()) Refuse("/IF modifiers not allowed when appending files\n");
  if (copyOptions.copyAttributes) Refuse("/ATTRIBUTES not allowed when appending files\n");
  copyOptions.keepStructure = false;
  RequireCopyBuffer();
  if (FormDestinationPath() != 0 || PrepareDestination(copyRun.destPath) != 0) dos::EndProgram(4);
}

// Closes the destination if it is open; 0, or -1 when the close could not write it out.
int CloseDestination() {
  if (copyRun.destHandle == kNoHandle) return 0;
  int result = dos::CloseFile(copyRun.destHandle);
  copyRun.destHandle = kNoHandle;
  return result;
}

// The joined file itself, met again by the walk among the sources.
bool IsJoinedFile() {
  bool same = false;
  return std::strcmp(copyRun.sourcePath, copyRun.destPath) == 0 ||
         (dos::SameFile(copyRun.sourcePath, copyRun.destPath, same) == 0 && same);
}

void AppendAttempt() {
  if (IsJoinedFile()) return;
  copyRun.status = CopyFileData(copyRun.destHandle);
  if (copyRun.status == 0) copyRun.copied += 1;
  // A failed write has closed and deleted the joined file: nothing is left to append to.
  if (copyRun.status > 0 && copyRun.destHandle == kNoHandle) copyRun.status = -1;
}

// After a successful copy: the date stamp, the close, the attributes. 0 or -1.
int FinishCopy() {
  CopyRun& run = copyRun;
  int status = 0;
  if (!copyOptions.touch && dos::SetFileDateTime(run.destHandle, run.stampDate, run.stampTime)) {
    ReportFailure("Can't set time of ", run.destPath);
    status = -1;
  }
  // On an image the close writes the file's chain and entry: a copy is done only after it.
  if (CloseDestination() != 0 && status == 0) {
    ReportFailure("Error writing ", run.destPath);
    status = -1;
  }
  if (status == 0 && copyOptions.copyAttributes &&
      dos::SetAttributes(run.destPath, run.entry.attribute) != 0) {
    ReportFailure("Can't set attributes of ", run.destPath);
    status = -1;
  }
  if (status == 0 && copyOptions.modified &&
      dos::SetAttributes(run.sourcePath, run.entry.attribute & ~dos::kAttrArchive) != 0) {
    ReportFailure("Can't change attributes of ", run.sourcePath);
    status = -1;
  }
  return status;
}

void FileAttempt() {
  CopyRun& run = copyRun;
  if (run.status > 0 || (copyOptions.keepStructure && run.walkResult >= 2))
    run.status = MakeDestinationPath(run.destPath);
  if (run.status == 0) {
    // The buffer is checked before the old destination is deleted or replaced.
    RequireCopyBuffer();
    run.lastPrepare = PrepareDestination(run.destPath);
    run.status = run.lastPrepare < 0 ? -1 : 0;
  }
  if (run.status == 0 && run.lastPrepare == 0) {
    run.status = CopyFileData(run.destHandle);
    run.remnant = run.status != 0 && run.destHandle != kNoHandle;
    if (run.status == 0) {
      run.copied += 1;
      run.status = FinishCopy();
    }
  }
  // Open here only after a failed copy, which is reported and deleted as a remnant.
  (void)CloseDestination();
}

void CopyEntry() {
  CopyRun& run = copyRun;
  run.matched += 1;
  if (!run.appending && FormDestinationPath() != 0) {
    run.status = -1;
    return;
  }
  std::strcat(run.sourcePath, run.entry.name);
  run.backupMade = false;
  run.remnant = false;
  for (;;) {
    run.appending ? AppendAttempt() : FileAttempt();
    if (run.status > 0) RecoveryPrompt();
    if (run.status <= 0) break;
  }
  // A failed copy that is not tried again leaves no empty file in place of the old one.
  if (run.remnant && dos::DeleteFile(run.destPath) != 0)
    ReportFailure("Can't delete ", run.destPath);
}

void PrintSummary() {
  const CopyRun& run = copyRun;
  if (run.appending) std::printf("  %lu file(s) read,", static_cast<unsigned long>(run.copied));
  if (run.created != 0 || run.overwritten == 0)
    std::printf("  %s file(s) created", GroupDigits(run.created));
  if (run.created != 0 && run.overwritten != 0) std::fputs(",", stdout);
  if (run.overwritten != 0) std::printf("  %s file(s) overwritten", GroupDigits(run.overwritten));
  if (copyOptions.verify) std::printf(",  %s file(s) verified", GroupDigits(run.copied));
  std::fputs(".\n", stdout);
}

}  // namespace

int ToolOptionHandler(char* piece) {
  if (piece[0] == '/') return TakeOption(piece);
  if (copyRun.sourceSpec[0] == '\0') {
    FullPath(piece, copyRun.sourceSpec);
    return 1;
  }
  if (copyRun.destinationSpec[0] == '\0') {
    FullPath(piece, copyRun.destinationSpec);
    return 1;
  }
  return 0;
}

void PrintUsage(int code) {
  PrintModifierUsage("REPLIX path\\...file.ext [destination-filespec]");
  std::fputs(
      "  /ATTRIBUTES /BACKUP[:spec] /BYEXTENSION /BYSIZE /BYTIME /CREATE /FLATTEN\n"
      "  /IFEXISTS /IFMISSING /IFNEWER /IFOLDER\n"
      "  /MODIFIED /NOLIST /NOVERIFY /OVERWRITE /SUBDIRS /TOUCH\n"
      "To copy an entire directory, use REPLIX dir\\      (ends in \"\\\")\n"
      "V2.0 Jan 11 1993\n"
      "Prompts are answered on the console; every copy is read back unless /NOVERIFY.\n",
      stderr);
  dos::EndProgram(code);
}

int FormDestinationPath() {
  CopyRun& run = copyRun;
  std::string path = run.destDir;
  if (copyOptions.keepStructure && run.relativeStart >= 0 &&
      run.relativeStart <= static_cast<int>(std::strlen(run.sourcePath)))
    path += run.sourcePath + run.relativeStart;
  char mapped[16];
  MapDestinationName(run.namePattern, run.entry.name, mapped);
  path += mapped;
  if (path.size() >= sizeof run.destPath) {
    std::fprintf(stderr, "Destination path too long: %s\n", path.c_str());
    return -1;
  }
  std::strcpy(run.destPath, path.c_str());
  return 0;
}

int RunReplix(int argc, char** argv) {
  copyOptions = CopyOptions{};
  copyRun = CopyRun{};
  selection.excludedAttributes = dos::kAttrVolume | dos::kAttrDirectory;
  if (ParseCommandLine(argc, argv) != 0) PrintUsage(4);
  CheckOptions();
  PrepareSource();
  PrepareDestinationSpec();
  CopyRun& run = copyRun;
  run.appending = std::strpbrk(run.sourceSpec, "?*,") && !std::strpbrk(run.namePattern, "?*");
  if (run.appending) OpenJoinedDestination();
  run.walkResult = WalkStart(run.sourceSpec, run.sourcePath, &run.entry,
                             selection.requiredAttributes, selection.excludedAttributes, false,
                             copyOptions.order, selection.before, selection.since);
  while (run.status == 0 && run.walkResult > 0 && run.lastPrepare != 2) {
    CopyEntry();
    run.walkResult = WalkNext(&run.entry);
  }
  if (CloseDestination() != 0) {
    ReportFailure("Error writing ", run.destPath);
    run.status = -1;
  }
  if (run.walkResult < 0) PrintUsage(-run.walkResult);
  if (run.matched == 0) {
    std::fprintf(stderr, "REPLIX: No files match %s\n", run.sourceSpec);
    return 2;
  }
  PrintSummary();
  if (run.copied == 0) return 4;
  return run.status != 0 ? 3 : 0;
}
