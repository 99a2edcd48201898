#include "copy/replix.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "copy/copy_behind.h"
#include "copy/copy_engine.h"
#include "copy/copy_options.h"
#include "copy/copy_progress.h"
#include "copy/destination.h"
#include "lib/failure_report.h"
#include "lib/filespec.h"
#include "lib/listing.h"
#include "lib/path.h"
#include "lib/selection.h"
#include "lib/text.h"
#include "lib/walk_end.h"
#include "lib/walker.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "platform/services/dos_error.h"
#include "platform/services/shown_text.h"

namespace {

const ToolFrame kReplixFrame{"REPLIX", "ASHR", {}};

constexpr size_t kBackupSpecLimit = sizeof CopyOptions::backupSpec - 1;

struct Option {
  const char* keyword;
  int minimum;
  void (*apply)(CopyRun& run);  // null: /BACKUP, matched by keyword with a value
};

// Tried in this order; the first match wins.
const Option kOptions[] = {
    {"/NOLIST", 2, [](CopyRun& run) { run.options.listing = false; }},
    {"/FLATTEN", 2, [](CopyRun& run) { run.options.keepStructure = false; }},
    {"/VERIFY", 2, [](CopyRun& run) { run.options.verify = true; }},
    {"/NOVERIFY", 4, [](CopyRun& run) { run.options.verify = false; }},
    {"/IFMISSING", 4, [](CopyRun& run) { run.options.ifMissing = true; }},
    {"/IFEXISTS", 4, [](CopyRun& run) { run.options.ifExists = true; }},
    {"/IFNEWER", 4, [](CopyRun& run) { run.options.ifNewer = true; }},
    {"/IFOLDER", 4, [](CopyRun& run) { run.options.ifOlder = true; }},
    {"/OVERWRITE", 3, [](CopyRun& run) { run.options.overwrite = true; }},
    {"/BACKUP", 3, nullptr},
    {"/MODIFIED", 2,
     [](CopyRun& run) {
       run.options.modified = true;
       run.selection.requiredAttributes |= dos::kAttrArchive;
     }},
    {"/SUBDIRS", 2, [](CopyRun& run) { run.options.subdirs = true; }},
    {"/TOUCH", 2, [](CopyRun& run) { run.options.touch = true; }},
    {"/ATTRIBUTES", 3, [](CopyRun& run) { run.options.copyAttributes = true; }},
    {"/BYSIZE", 4, [](CopyRun& run) { run.options.order = kOrderSize; }},
    {"/BYTIME", 4, [](CopyRun& run) { run.options.order = kOrderDate; }},
    {"/BYEXTENSION", 4, [](CopyRun& run) { run.options.order = kOrderExtension; }},
    {"/CREATE", 2, [](CopyRun& run) { run.options.createPath = true; }},
    {"/DIRECTORIES", 2, [](CopyRun& run) { run.options.everyDirectory = true; }},
    {"/HELP", 2, [](CopyRun&) { PrintUsage(0); }},
    {"/?", 2, [](CopyRun&) { PrintUsage(0); }},
};

[[noreturn]] void RefuseBackupSpec(const char* spec) {
  std::fprintf(stderr, "Backup spec too long: %s\n", spec);
  PrintUsage(4);
}

// /BACKUP[:spec]: 1 taken, 0 not a valid form of it. A spec that is too long or not a valid
// name list ends the program with the usage text.
[[nodiscard]] int TakeBackupOption(CopyRun& run, char* piece) {
  char* cursor = piece;
  if (!MatchKeyword("/BACKUP", cursor, 3)) return 0;
  if (*cursor == '\0') {
    run.options.backup = true;
    return 1;
  }
  if ((*cursor != ':' && *cursor != '=') || cursor[1] == '\0') return 0;
  const char* spec = cursor + 1;
  if (std::strlen(spec) > kBackupSpecLimit) RefuseBackupSpec(spec);
  char completed[kTextSize];
  std::snprintf(completed, sizeof completed, "%s", spec);
  if (ValidateNameList(completed, kNameListSpec) != 0) PrintUsage(4);
  if (std::strlen(completed) > kBackupSpecLimit) RefuseBackupSpec(spec);
  std::strcpy(run.options.backupSpec, completed);
  run.options.backup = true;
  return 1;
}

[[nodiscard]] int TakeOption(CopyRun& run, char* piece) {
  for (const Option& option : kOptions) {
    if (!option.apply) {
      if (TakeBackupOption(run, piece)) return 1;
      continue;
    }
    if (MatchAbbreviation(option.keyword, piece, option.minimum)) {
      option.apply(run);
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
void CheckOptions(CopyRun& run) {
  const CopyOptions& o = run.options;
  if ((o.ifMissing && (o.ifExists || o.ifNewer || o.ifOlder)) || (o.ifNewer && o.ifOlder))
    Refuse("Conflicting /IF modifiers\n");
  if (run.sourceSpec[0] == '\0') Refuse("You must give a source filespec\n");
  ExcludeHiddenAndSystemUnlessRequired(run.selection);
  if (o.ifExists || o.ifNewer || o.ifOlder) run.options.overwrite = true;
  if (o.overwrite && o.ifMissing) Refuse("Conflicting /IF and/or /OVERWRITE modifiers.\n");
  if (o.everyDirectory && !o.keepStructure)
    Refuse("Conflicting /DIRECTORIES and /FLATTEN modifiers.\n");
}

void PrepareSource(CopyRun& run) {
  char* spec = run.sourceSpec;
  if (*NamePart(spec) == '\0') std::strncat(spec, "*.*", kTextSize - 1 - std::strlen(spec));
  FilespecRefusal refusal = ValidateFilespec(kReplixFrame, spec, kSourceSpec);
  if (refusal == FilespecRefusal::kShape) PrintUsage(4);
  if (refusal != FilespecRefusal::kNone) dos::EndProgram(FilespecExitCode(refusal));
  if (run.options.subdirs && !std::strstr(spec, "...")) {
    if (std::strlen(spec) + 3 >= sizeof run.sourceSpec) {
      std::fprintf(stderr, "Source filespec too long: %s\n", spec);
      dos::EndProgram(4);
    }
    InsertText(NamePart(spec), "...");
  }
  run.relativeStart = RecreatedPartStart(spec);
}

void PrepareDestinationSpec(CopyRun& run) {
  char* spec = run.destinationSpec;
  if (spec[0] == '\0' && !FullPath("", spec)) dos::EndProgram(4);
  FilespecRefusal refusal = ValidateFilespec(kReplixFrame, spec, kDestinationSpec);
  if (refusal == FilespecRefusal::kShape) PrintUsage(4);
  if (refusal != FilespecRefusal::kNone) dos::EndProgram(FilespecExitCode(refusal));
  char last = LastChar(spec);
  if (last != '\\' && last != ':' && IsDirectory(spec)) {
    if (std::strlen(spec) >= sizeof run.destinationSpec - 1) {
      std::fprintf(stderr, "Destination path too long: %s\\\n", spec);
      dos::EndProgram(4);
    }
    std::strcat(spec, "\\");
  }
  DestinationSplit split = SplitDestination(spec);
  std::snprintf(run.namePattern, sizeof run.namePattern, "%s", split.namePattern.c_str());
  std::snprintf(run.destDir, sizeof run.destDir, "%s", split.directory.c_str());
  EnsureDestinationDirectory(run);
}

// The destination just opened counts as created or overwritten until it is deleted again;
// its count, which stays in place until then.
CountedDestination& CountDestination(CopyRun& run, bool replaced) {
  (replaced ? run.overwritten : run.created) += 1;
  run.destinationCounted = true;
  run.destinationExisted = replaced;
  return run.counted.Count(run.destPath, CountedDestination{replaced, false});
}

// The destination opened last has been deleted: it counts no more, and a joined file takes the
// copies appended to it along.
void ForgetDestination(CopyRun& run) {
  if (run.appending) run.lost = run.copied;
  if (!run.destinationCounted) return;
  (run.destinationExisted ? run.overwritten : run.created) -= 1;
  run.destinationCounted = false;
  run.counted.Forget(run.destPath);
}

// After a failed copy: a failed write closes the destination and deletes it ("File deleted.").
void NoteAbandonedDestination(CopyRun& run, CopyResult result) {
  if (result != CopyResult::kDone && run.destHandle == kNoHandle && !FileExists(run.destPath))
    ForgetDestination(run);
}

// Appending mode: the one destination is opened before the walk, or the run ends.
void OpenJoinedDestination(CopyRun& run) {
  if (AnyIfModifier(run.options)) Refuse("/IF modifiers not allowed when appending files\n");
  if (run.options.copyAttributes) Refuse("/ATTRIBUTES not allowed when appending files\n");
  if (run.options.everyDirectory) Refuse("/DIRECTORIES not allowed when appending files\n");
  run.options.keepStructure = false;
  RequireCopyBuffer();
  if (FormDestinationPath(run) != 0) dos::EndProgram(4);
  PreparedDestination prepared = PrepareDestination(run);
  if (prepared.result != CopyResult::kDone) dos::EndProgram(4);
  run.destHandle = prepared.handle;
  CountDestination(run, prepared.replaced);
}

// Closes the destination if it is open; 0, or -1 when the close could not write it out.
[[nodiscard]] int CloseDestination(CopyRun& run) {
  if (run.destHandle == kNoHandle) return 0;
  int result = dos::CloseFile(run.destHandle);
  run.destHandle = kNoHandle;
  return result;
}

// The joined file itself, met again by the walk among the sources.
bool IsJoinedFile(const CopyRun& run) {
  bool same = false;
  return std::strcmp(run.sourcePath, run.destPath) == 0 ||
         (dos::SameFile(run.sourcePath, run.destPath, same) == 0 && same);
}

[[nodiscard]] CopyResult AppendAttempt(CopyRun& run) {
  if (IsJoinedFile(run)) return CopyResult::kSkip;
  CopyResult result = CopyFileData(run.sourcePath, run.entry.size, run.destPath, run.destHandle,
                                   run.options, run.progress);
  if (result == CopyResult::kDone) run.copied += 1;
  NoteAbandonedDestination(run, result);
  // A failed write has closed and deleted the joined file: nothing is left to append to.
  if (result == CopyResult::kRetry && run.destHandle == kNoHandle) return CopyResult::kEndOfRun;
  return result;
}

// After a successful copy: the date stamp, the close, the attributes. kDone or kEndOfRun.
[[nodiscard]] CopyResult FinishCopy(CopyRun& run) {
  bool failed = false;
  if (!run.options.touch && dos::SetFileDateTime(run.destHandle, run.entry.date, run.entry.time)) {
    ReportFailure("Can't set time of ", run.destPath, dos::DosError());
    failed = true;
  }
  // On an image the close writes the file's chain and entry: a copy is done only after it.
  if (CloseDestination(run) != 0 && !failed) {
    ReportFailure("Error writing ", run.destPath, dos::DosError());
    failed = true;
  }
  if (!failed && run.options.copyAttributes &&
      dos::SetAttributes(run.destPath, run.entry.attribute) != 0) {
    ReportFailure("Can't set attributes of ", run.destPath, dos::DosError());
    failed = true;
  }
  if (!failed && run.options.modified &&
      dos::SetAttributes(run.sourcePath, run.entry.attribute & ~dos::kAttrArchive) != 0) {
    ReportFailure("Can't change attributes of ", run.sourcePath, dos::DosError());
    failed = true;
  }
  return failed ? CopyResult::kEndOfRun : CopyResult::kDone;
}

// One attempt at the current file; `remnant` tells whether a failed copy left its destination
// cut back to nothing.
[[nodiscard]] CopyResult FileAttempt(CopyRun& run, bool makeDirectories, bool& remnant) {
  if (makeDirectories && MakeDestinationPath(run) != 0) return CopyResult::kEndOfRun;
  // The buffer is checked before the old destination is deleted or replaced.
  RequireCopyBuffer();
  PreparedDestination prepared = PrepareDestination(run);
  if (prepared.result != CopyResult::kDone) return prepared.result;
  CountedDestination& counted = CountDestination(run, prepared.replaced);
  run.destHandle = prepared.handle;
  CopyResult result = CopyFileData(run.sourcePath, run.entry.size, run.destPath, run.destHandle,
                                   run.options, run.progress);
  remnant = result != CopyResult::kDone && run.destHandle != kNoHandle;
  NoteAbandonedDestination(run, result);
  // A copy that is done still counts (only an abandoned destination is forgotten).
  if (result == CopyResult::kDone) {
    run.copied += 1;
    counted.copied = true;
    result = FinishCopy(run);
  }
  // Open here only after a failed copy, which is reported and deleted as a remnant.
  (void)CloseDestination(run);
  return result;
}

bool EndsRun(CopyResult result) {
  return result == CopyResult::kQuit || result == CopyResult::kEndOfRun;
}

// The attempts at the current file, asking after each retryable failure whether to try again.
[[nodiscard]] CopyResult AttemptCopy(CopyRun& run, bool makeDirectories) {
  run.backupMade = false;
  bool remnant = false;
  CopyResult result = CopyResult::kRetry;
  while (result == CopyResult::kRetry) {
    result = run.appending ? AppendAttempt(run) : FileAttempt(run, makeDirectories, remnant);
    if (result == CopyResult::kRetry) result = RecoveryPrompt(run);
    // A re-try makes the destination's directories again: the user may have changed the disk.
    makeDirectories = true;
  }
  // A failed copy that is not tried again leaves no empty file in place of the old one.
  if (remnant) {
    if (dos::DeleteFile(run.destPath) != 0)
      ReportFailure("Can't delete ", run.destPath, dos::DosError());
    else
      ForgetDestination(run);
  }
  return result;
}

// A copy written behind stands whole: it counts as FileAttempt counts a new file copied.
CopyResult CountWrittenBehind(CopyRun& run) {
  CountedDestination& counted = CountDestination(run, false);
  run.copied += 1;
  counted.copied = true;
  return CopyResult::kDone;
}

// Settles the copies written behind. Those written count; from the first that was not, each
// is copied again the usual way, at its turn, as though none had been written behind. kDone,
// or the result that ends the run; `ahead` then tells whether the walk has already delivered
// the entry after the copy that ended it (`walkedOn`: an entry after the last copy).
[[nodiscard]] CopyResult SettleBehind(CopyRun& run, bool walkedOn, bool& ahead) {
  ahead = false;
  if (run.behind.empty()) return CopyResult::kDone;
  std::vector<BehindCopy> behind = std::move(run.behind);
  run.behind.clear();
  size_t written = 0;
  // Each copy that was not written is made again below, which meets and tells its failure.
  (void)dos::SettleFilesBehind(DestinationDrive(run), written);
  std::string sourcePath = run.sourcePath, destPath = run.destPath;
  FoundEntry entry = run.entry;
  for (size_t i = 0; i < behind.size(); ++i) {
    std::strcpy(run.sourcePath, behind[i].sourcePath.c_str());
    std::strcpy(run.destPath, behind[i].destPath.c_str());
    run.entry = behind[i].entry;
    CopyResult result = i < written ? CountWrittenBehind(run) : AttemptCopy(run, false);
    if (EndsRun(result)) {
      ahead = walkedOn || i + 1 < behind.size();
      return result;
    }
  }
  std::strcpy(run.sourcePath, sourcePath.c_str());
  std::strcpy(run.destPath, destPath.c_str());
  run.entry = entry;
  return CopyResult::kDone;
}

// Copies the delivered entry: written behind where it may be, else the usual way once the
// copies written behind are settled. `ahead` as SettleBehind sets it.
[[nodiscard]] CopyResult CopyEntry(CopyRun& run, int walkResult, bool& ahead) {
  ahead = false;
  run.matched += 1;
  std::strcpy(run.sourcePath, run.walker.EntryPath());
  bool makeDirectories = run.options.keepStructure && walkResult >= 2;
  if (MayCopyBehind(run)) {
    std::string path = DestinationOf(run);
    if (path.size() < sizeof run.destPath) {
      std::strcpy(run.destPath, path.c_str());
      // A directory just entered (nothing is written behind then): its copy is made first, as
      // the usual way makes it before anything else of the file.
      if (makeDirectories && MakeDestinationPath(run) != 0) return CopyResult::kEndOfRun;
      makeDirectories = false;
      if (CopyBehind(run)) return CopyResult::kDone;
    }
  }
  CopyResult settled = SettleBehind(run, true, ahead);
  if (EndsRun(settled)) return settled;
  if (!run.appending && FormDestinationPath(run) != 0) return CopyResult::kEndOfRun;
  return AttemptCopy(run, makeDirectories);
}

constexpr uint8_t kHiddenOrSystem = dos::kAttrHidden | dos::kAttrSystem;

// The attribute byte of the source directory `sourceDir` (ending in `\`) into `attribute`,
// and 1 when its copy is left out: it, or a directory above it whose copy would have to be
// made too, is hidden or system and the selection leaves those out. 0, or -1 after a message.
[[nodiscard]] int DirectoryLeftOut(const CopyRun& run, const char* sourceDir, uint8_t& attribute) {
  std::string source = sourceDir;
  for (bool own = true; source.size() > *run.relativeStart; own = false) {
    source.pop_back();
    // Above a copy that exists already nothing is made.
    std::string dest = DestinationDirectory(run.destDir, source.c_str(), run.relativeStart);
    if (!own && IsDirectory(dest.data())) return 0;
    uint8_t found = 0;
    if (dos::GetAttributes(source.c_str(), found) != 0) {
      ReportFailure("Can't read attributes of ", source.c_str(), dos::DosError());
      return -1;
    }
    if (own) attribute = found;
    if (found & run.selection.excludedAttributes & kHiddenOrSystem) return 1;
    source.erase(source.find_last_of('\\') + 1);
  }
  return 0;
}

// Makes `dest` (ending in `\`), the copy of `sourceDir`, and its missing parents, lists and
// counts each, and gives `dest` the source's `attribute` with /ATTRIBUTES. 0, or -1 after a
// message.
[[nodiscard]] int MakeDirectoryCopy(CopyRun& run, std::string dest, const char* sourceDir,
                                    uint8_t attribute) {
  if (dest.size() >= kTextSize) {
    std::fprintf(stderr, "Destination path too long: %s\n", dos::ShownText(dest).c_str());
    return -1;
  }
  std::vector<std::string> made;
  int result = MakeDestinationDirectory(dest.c_str(), sourceDir, made);
  for (const std::string& directory : made)
    if (run.options.listing) std::printf("Created   %s\n", dos::ShownText(directory).c_str());
  run.directoriesCreated += static_cast<uint32_t>(made.size());
  for (const std::string& directory : made)
    run.counted.Count(directory.c_str(), CountedDestination{false, false, true});
  if (result != 0 || made.empty() || !run.options.copyAttributes) return result;
  dest.pop_back();
  if (dos::SetAttributes(dest.c_str(), attribute) == 0) return 0;
  ReportFailure("Can't set attributes of ", dest.c_str(), dos::DosError());
  return -1;
}

// /DIRECTORIES: the copy of each source directory that the walk reads is made where it is
// missing. False after a failure, which ends the run.
[[nodiscard]] bool CopyDirectory(CopyRun& run, const char* sourceDir) {
  std::string dest = RecreatedDirectory(run, sourceDir);
  // The source's fixed directory is the destination directory, made at the start.
  if (!run.relativeStart || dest == run.destDir) return true;
  uint8_t attribute = 0;
  int leftOut = DirectoryLeftOut(run, sourceDir, attribute);
  if (leftOut == 1) return true;
  run.directoriesMatched += 1;
  run.directoryFailed = leftOut != 0 || MakeDirectoryCopy(run, dest, sourceDir, attribute) != 0;
  return !run.directoryFailed;
}

// The destination drive writes out what it keeps back: the files that a failed write-back
// lost are named and count no more. True when a write-back of the drive failed.
[[nodiscard]] bool ForgetLostFiles(CopyRun& run) {
  std::vector<std::string> lost;
  if (dos::WriteBackDrive(DestinationDrive(run), lost) == 0) return false;
  const char* reason = dos::DosErrorText(dos::DosError());
  std::unordered_map<std::string, CountedDestination> standing = run.counted.Standing();
  for (const std::string& path : lost) {
    auto counted = standing.find(path);
    if (counted == standing.end()) continue;
    std::fflush(stdout);
    std::fprintf(stderr, "%s was not written: %s\n", dos::ShownText(path).c_str(), reason);
    if (counted->second.directory) {
      run.directoriesCreated -= 1;
      standing.erase(counted);
      continue;
    }
    (counted->second.replaced ? run.overwritten : run.created) -= 1;
    // A joined file takes the copies appended to it along.
    if (run.appending) run.lost = run.copied;
    if (!run.appending && counted->second.copied) run.copied -= 1;
    standing.erase(counted);
  }
  return true;
}

// Where the copies go to an image, nothing the run writes can change a source file on the host:
// the sources of a directory just entered are named to their drive, which may read them ahead.
void ExpectSources(const CopyRun& run) {
  std::vector<dos::ExpectedRead> files{{run.entry.name, run.entry.size}};
  for (const FoundEntry& next : run.walker.Upcoming()) files.push_back({next.name, next.size});
  dos::ExpectReads(run.walker.Directory(), files);
}

void PrintSummary(const CopyRun& run) {
  if (run.appending) std::printf("  %lu file(s) read,", static_cast<unsigned long>(run.copied));
  if (run.created != 0 || run.overwritten == 0)
    std::printf("  %s file(s) created", GroupDigits(run.created));
  if (run.created != 0 && run.overwritten != 0) std::fputs(",", stdout);
  if (run.overwritten != 0) std::printf("  %s file(s) overwritten", GroupDigits(run.overwritten));
  if (run.directoriesCreated != 0)
    std::printf(",  %s dir(s) created", GroupDigits(run.directoriesCreated));
  if (run.options.verify) std::printf(",  %s file(s) verified", GroupDigits(run.copied - run.lost));
  std::fputs(".\n", stdout);
}

// After the walk: the joined file closed, the drive's write-back, the summary; the exit code.
[[nodiscard]] int EndRun(CopyRun& run, CopyResult result, int walkResult) {
  if (run.directoryFailed) result = CopyResult::kEndOfRun;
  if (CloseDestination(run) != 0) {
    ReportFailure("Error writing ", run.destPath, dos::DosError());
    result = CopyResult::kEndOfRun;
  }
  if (int code = EndRefusedWalk(walkResult, PrintUsage)) return code;
  if (run.matched == 0 && run.directoriesMatched == 0)
    return ReportNoMatch(run.walker, "REPLIX", "files", run.sourceSpec);
  bool writeBackFailed = ForgetLostFiles(run);
  PrintSummary(run);
  if (run.copied == run.lost && run.directoriesCreated == 0) return 4;
  return result == CopyResult::kEndOfRun || run.walker.Failed() || writeBackFailed ? 3 : 0;
}

[[nodiscard]] int HandleOption(CopyRun& run, char* piece) {
  if (piece[0] == '/') return TakeOption(run, piece);
  if (run.sourceSpec[0] == '\0') {
    if (!FullPath(piece, run.sourceSpec)) dos::EndProgram(4);
    return 1;
  }
  if (run.destinationSpec[0] == '\0') {
    if (!FullPath(piece, run.destinationSpec)) dos::EndProgram(4);
    return 1;
  }
  return 0;
}

}  // namespace

void PrintUsage(int code) {
  PrintModifierUsage(kReplixFrame, "REPLIX path\\...file.ext [destination-filespec]");
  std::fputs(
      "  /ATTRIBUTES /BACKUP[:spec] /BYEXTENSION /BYSIZE /BYTIME /CREATE\n"
      "  /DIRECTORIES /FLATTEN /IFEXISTS /IFMISSING /IFNEWER /IFOLDER\n"
      "  /MODIFIED /NOLIST /NOVERIFY /OVERWRITE /SUBDIRS /TOUCH\n"
      "To copy an entire directory, use REPLIX dir\\      (ends in \"\\\")\n",
      stderr);
  PrintUsageEnd("Prompts are answered on the console; every copy is read back unless /NOVERIFY.\n");
  dos::EndProgram(code);
}

std::string DestinationOf(CopyRun& run) {
  std::string directory =
      run.options.keepStructure ? RecreatedDirectory(run, run.walker.Directory()) : run.destDir;
  return DestinationPath(directory.c_str(), "", std::nullopt, run.namePattern, run.entry.name);
}

int FormDestinationPath(CopyRun& run) {
  std::string path = DestinationOf(run);
  if (path.size() >= sizeof run.destPath) {
    std::fprintf(stderr, "Destination path too long: %s\n", dos::ShownText(path).c_str());
    return -1;
  }
  std::strcpy(run.destPath, path.c_str());
  return 0;
}

void StartCopyRun(CopyRun& run, int argc, char** argv) {
  run.selection.excludedAttributes = dos::kAttrVolume | dos::kAttrDirectory;
  ToolFrame frame = kReplixFrame;
  frame.toolOptionHandler = [&run](char* piece) { return HandleOption(run, piece); };
  if (ParseCommandLine(frame, run.selection, argc, argv) != 0) PrintUsage(4);
  CheckOptions(run);
  PrepareSource(run);
  PrepareDestinationSpec(run);
  // A drive that writes at once loses no file to a failed write-back: nothing to keep for it.
  if (dos::DriveWritesAtOnce(DestinationDrive(run))) run.counted.KeepNone();
}

int RunReplix(int argc, char** argv) {
  CopyRun run;
  StartCopyRun(run, argc, argv);
  double start = dos::SteadySeconds();
  dos::ProgressLine line(dos::ShowStatusLine, dos::ProgressWatched(), start,
                         dos::ProgressColumns());
  CopyProgress progress(line, dos::SteadySeconds, start);
  run.progress = &progress;
  run.appending = std::strpbrk(run.sourceSpec, "?*,") && !std::strpbrk(run.namePattern, "?*");
  if (run.appending) OpenJoinedDestination(run);
  DirectoryVisit visit;
  if (run.options.everyDirectory)
    visit = [&run](const char* directory) { return CopyDirectory(run, directory); };
  int walkResult = run.walker.Start(run.sourceSpec, run.selection, {false, run.options.order},
                                    &run.entry, visit);
  CopyResult result = CopyResult::kDone;
  bool readAhead = !dos::IsHostDirectoryDrive(DestinationDrive(run));
  bool ahead = false;
  while (!EndsRun(result) && walkResult > 0) {
    if (walkResult == 2 && readAhead) ExpectSources(run);
    result = CopyEntry(run, walkResult, ahead);
    // The walk may read and speak next: what was written behind is settled first.
    if (!EndsRun(result) && !run.walker.NextAtHand()) result = SettleBehind(run, false, ahead);
    if (ahead) break;
    walkResult = run.walker.Next(&run.entry);
  }
  return EndRun(run, result, walkResult);
}
