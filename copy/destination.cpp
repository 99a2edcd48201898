#include "copy/destination.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "copy/copy_options.h"
#include "lib/failure_report.h"
#include "lib/path.h"
#include "lib/text.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "platform/services/dos_error.h"
#include "platform/services/shown_text.h"

namespace {

// Writes `prompt` and reads answers through the console (handle 2) until the first character,
// upper-cased, is one of `choices`. At the end of the input the safe `atEnd` is the answer.
char Ask(const char* prompt, const char* choices, char atEnd) {
  for (;;) {
    std::fputs(prompt, stderr);
    char answer[8];
    if (dos::ReadAnswerLine(dos::kStdErr, answer) < 0) {
      std::fputs("\n", stderr);
      return atEnd;
    }
    char first = UpperChar(answer[0]);
    if (first != '\0' && std::strchr(choices, first)) return first;
  }
}

uint32_t DateTimeOf(uint16_t date, uint16_t time) {
  return uint32_t{date} << 16 | time;
}

// The /IF tests against the destination found (or not): true when the file is to be skipped.
bool SkippedByIfTests(const CopyRun& run, bool exists, const dos::FindData& found) {
  if (exists && run.options.ifMissing) return true;
  if (!exists && run.options.ifExists) return true;
  if (!exists) return false;
  uint32_t source = DateTimeOf(run.entry.date, run.entry.time);
  uint32_t destination = DateTimeOf(found.date, found.time);
  if (run.options.ifNewer && source <= destination) return true;
  return run.options.ifOlder && source >= destination;
}

// Two texts for one file, or two paths that lead to the same file on the host.
bool CopyOntoItself(const CopyRun& run, const char* destPath, bool exists) {
  if (std::strcmp(run.sourcePath, destPath) == 0) return true;
  bool same = false;
  return exists && dos::SameFile(run.sourcePath, destPath, same) == 0 && same;
}

// The overwrite prompt: kDone (overwrite), kSkip or kQuit.
[[nodiscard]] CopyResult AskOverwrite(CopyRun& run, const char* destPath) {
  std::fprintf(stderr, "  %s exists.\n", dos::ShownText(destPath).c_str());
  char answer = Ask("  Overwrite, Skip, overwrite All, or Quit ? (O,S,A,Q) ", "OSAQ", 'Q');
  if (answer == 'Q') return CopyResult::kQuit;
  if (answer == 'S') return CopyResult::kSkip;
  if (answer == 'A') run.options.overwrite = true;
  return CopyResult::kDone;
}

// Two names of one directory as DOS sees them: case and a trailing dot make no difference.
bool SameDosName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = UpperChar(*a);
    char y = UpperChar(*b);
    if (x == '.' && a[1] == '\0') x = '\0';
    if (y == '.' && b[1] == '\0') y = '\0';
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

// Renames the existing destination to its backup name, replacing an older backup: 0 or -1.
// A backup name that is the destination's own (/BACKUP:*.C for FOO.C) would delete the only
// copy of the old file as "the old backup": the file fails before anything is touched.
[[nodiscard]] int MakeBackup(CopyRun& run, const char* destPath) {
  char backupPath[272];
  char backupName[16];
  const char* name = NamePart(destPath);
  MapDestinationName(run.options.backupSpec, name, backupName);
  if (SameDosName(backupName, name)) {
    std::fprintf(stderr, "%s cannot be backed up to itself (/BACKUP:%s)\n", destPath,
                 run.options.backupSpec);
    return -1;
  }
  std::snprintf(backupPath, sizeof backupPath, "%.*s%s", static_cast<int>(name - destPath),
                destPath, backupName);
  if (FileExists(backupPath) && dos::DeleteFile(backupPath) != 0) {
    ReportFailure("Can't delete ", backupPath, dos::DosError());
    return -1;
  }
  if (dos::RenameFile(destPath, backupPath) != 0) {
    ReportFailure("Can't rename ", destPath, dos::DosError());
    return -1;
  }
  run.backupMade = true;
  return 0;
}

// Makes room for the new file: a backup, or the deletion of the old one. 0 or -1.
// A re-try finds the empty remnant of its own first attempt after that attempt made the
// backup; backing that up again would replace the old file's only copy, so it is deleted.
[[nodiscard]] int ClearDestination(CopyRun& run, const char* destPath, const dos::FindData& found) {
  bool remnant = run.backupMade && found.size == 0;
  if (run.options.backup && !remnant) return MakeBackup(run, destPath);
  if (dos::DeleteFile(destPath) != 0) {
    ReportFailure("Can't delete ", destPath, dos::DosError());
    return -1;
  }
  return 0;
}

// A file with a long name goes to the entry of that long name, whatever its 8.3 name; an
// entry of its 8.3 name with another long name is another file, and the copy gets an alias of
// its own. 0, or -1 after a message.
[[nodiscard]] int ResolveByLongName(char* destPath, const std::string& longName) {
  char resolved[kTextSize];
  if (dos::ResolveLongName(destPath, longName, resolved) != 0) {
    ReportFailure("Can't write ", destPath, dos::DosError());
    return -1;
  }
  std::strcpy(destPath, resolved);
  return 0;
}

// The long name the new destination takes: the one the file it replaces had, else the
// source's.
std::string NewLongName(bool exists, const dos::FindData& found, std::string sourceLongName) {
  if (exists && !found.longName.empty()) return found.longName;
  return sourceLongName;
}

[[nodiscard]] int CreateDestination(const CopyRun& run, const char* destPath,
                                    const std::string& longName, dos::Handle& handle) {
  dos::Access access = run.options.verify ? dos::Access::kReadWrite : dos::Access::kWrite;
  if (dos::CreateFileNamed(destPath, longName, 0, handle, access) != 0) {
    handle = kNoHandle;
    ReportFailure("Can't write ", destPath, dos::DosError());
    return -1;
  }
  return 0;
}

// The drive and root of the full path `path` ("A:\\"), and its components after them.
std::string SplitPath(std::string_view path, std::vector<std::string>& components) {
  size_t colon = path.find(':');
  size_t start = colon == std::string_view::npos ? 0 : colon + 1;
  if (start < path.size() && path[start] == '\\') ++start;
  components.clear();
  for (size_t at = start; at < path.size();) {
    size_t end = std::min(path.find('\\', at), path.size());
    if (end > at) components.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  return std::string(path.substr(0, start));
}

// The full paths of the directories along `prefix` and `components`.
std::vector<std::string> PathsAlong(std::string prefix,
                                    const std::vector<std::string>& components) {
  std::vector<std::string> paths;
  for (const std::string& component : components) {
    prefix += component;
    paths.push_back(prefix);
    prefix += '\\';
  }
  return paths;
}

// Makes each missing directory of the full path `path`. The directories that pair, counted
// from the end, with directories of the full path `like` of the same names (or named by an
// alias of their long names) take their long names. Each directory made goes to `created`
// when given. 0, or -1 with the DOS error number recorded.
[[nodiscard]] int MakeDirectoriesLike(const char* path, const char* like,
                                      std::vector<std::string>* created = nullptr) {
  std::vector<std::string> made, source;
  std::string prefix = SplitPath(path, made);
  std::string sourcePrefix = SplitPath(like, source);
  std::vector<std::string> madePaths = PathsAlong(prefix, made);
  std::vector<std::string> sourcePaths = PathsAlong(sourcePrefix, source);
  auto pairs = [&](size_t fromEnd) {
    size_t m = made.size() - 1 - fromEnd, k = source.size() - 1 - fromEnd;
    return made[m] == source[k] ||
           !CarriedLongName(sourcePaths[k].c_str(), madePaths[m].c_str()).empty();
  };
  size_t paired = 0;
  while (paired < made.size() && paired < source.size() && pairs(paired)) ++paired;
  for (size_t k = 0; k + paired < source.size(); ++k) sourcePrefix += source[k] + "\\";
  size_t firstPaired = made.size() - paired;
  for (size_t i = 0; i < made.size(); ++i) {
    prefix += made[i];
    if (i >= firstPaired) sourcePrefix += source[source.size() - paired + (i - firstPaired)];
    if (!IsDirectory(prefix.data())) {
      std::string longName;
      if (i >= firstPaired && dos::GetLongName(sourcePrefix.c_str(), longName) != 0)
        longName.clear();
      if (dos::MakeDirectoryNamed(prefix.c_str(), longName) != 0) return -1;
      if (created) created->push_back(prefix + "\\");
    }
    prefix += '\\';
    if (i >= firstPaired) sourcePrefix += '\\';
  }
  return 0;
}

}  // namespace

PreparedDestination PrepareDestination(CopyRun& run) {
  char* destPath = run.destPath;
  PreparedDestination prepared;
  std::string sourceLongName = CarriedLongName(run.sourcePath, destPath);
  if (!sourceLongName.empty() && ResolveByLongName(destPath, sourceLongName) != 0)
    return {CopyResult::kEndOfRun};
  dos::FindData found;
  bool exists = dos::FindFirst(destPath, dos::kAttrHidden | dos::kAttrSystem, found) == 0;
  if (SkippedByIfTests(run, exists, found)) return {CopyResult::kSkip};
  if (CopyOntoItself(run, destPath, exists)) {
    std::fprintf(stderr, "%s cannot be copied to itself\n", dos::ShownText(run.sourcePath).c_str());
    return {CopyResult::kEndOfRun};
  }
  if (exists && !run.options.overwrite && !run.options.backup) {
    CopyResult answer = AskOverwrite(run, destPath);
    if (answer != CopyResult::kDone) return {answer};
  }
  std::string longName = NewLongName(exists, found, std::move(sourceLongName));
  if (exists && ClearDestination(run, destPath, found) != 0) return {CopyResult::kEndOfRun};
  if (CreateDestination(run, destPath, longName, prepared.handle) != 0)
    return {CopyResult::kEndOfRun};
  if (run.options.listing) {
    const char* line = !exists              ? "Created   %s\n"
                       : run.options.backup ? "Backed up %s\n"
                                            : "Overwrote %s\n";
    std::printf(line, dos::ShownText(destPath).c_str());
  }
  prepared.replaced = exists;
  return prepared;
}

void EnsureDestinationDirectory(CopyRun& run) {
  char* destDir = run.destDir;
  if (!run.options.createPath && !IsDirectory(destDir)) {
    char prompt[320];
    std::snprintf(prompt, sizeof prompt,
                  "The path %s does not exist.\nShall I create it for you ? (N,Y) ", destDir);
    if (Ask(prompt, "NY", 'N') == 'N') dos::EndProgram(4);
  }
  // The directory named for the source's own directory takes its long name.
  const char* spec = run.sourceSpec;
  std::string fixed(spec, run.relativeStart.value_or(NamePart(spec) - spec));
  if (MakeDirectoriesLike(destDir, fixed.c_str()) != 0) {
    ReportFailure("Can't make ", destDir, dos::DosError());
    dos::EndProgram(4);
  }
}

std::string RecreatedDirectory(CopyRun& run, const char* sourceDir) {
  // Only a directory that passed the checks below is kept.
  if (run.relativeStart && !run.recreatedFrom.empty() && run.recreatedFrom == sourceDir)
    return run.recreatedAs;
  std::string plain = DestinationDirectory(run.destDir, sourceDir, run.relativeStart);
  if (!run.relativeStart || *run.relativeStart > std::strlen(sourceDir)) return plain;
  std::string source(sourceDir, *run.relativeStart);
  std::string dest = run.destDir;
  std::vector<std::string> components;
  (void)SplitPath(sourceDir + *run.relativeStart, components);
  for (const std::string& component : components) {
    source += component;
    std::string name = component;
    std::string longName;
    char resolved[kTextSize];
    // Where the long name cannot be looked up, the 8.3 name stands; making it reports why.
    if (dos::GetLongName(source.c_str(), longName) == 0 && !longName.empty() &&
        dest.size() + name.size() < kTextSize &&
        dos::ResolveLongName((dest + name).c_str(), longName, resolved) == 0)
      name = NamePart(resolved);
    dest += name + "\\";
    source += '\\';
  }
  run.recreatedFrom = sourceDir;
  run.recreatedAs = dest;
  return dest;
}

int MakeDestinationPath(CopyRun& run) {
  char* destPath = run.destPath;
  char* name = NamePart(destPath);
  if (name == destPath) return 0;
  char saved = *name;
  *name = '\0';
  // The directories of the recreated structure take the long names of the source's.
  std::string sourceDir(run.sourcePath, NamePart(run.sourcePath));
  int result = MakeDirectoriesLike(destPath, sourceDir.c_str());
  if (result != 0) ReportFailure("Can't make directory ", destPath, dos::DosError());
  *name = saved;
  return result == 0 ? 0 : -1;
}

int MakeDestinationDirectory(const char* destDir, const char* sourceDir,
                             std::vector<std::string>& made) {
  if (MakeDirectoriesLike(destDir, sourceDir, &made) == 0) return 0;
  ReportFailure("Can't make directory ", destDir, dos::DosError());
  return -1;
}

CopyResult RecoveryPrompt(const CopyRun& run) {
  std::fputs("  If destination is a floppy, you may replace it now and continue.\n", stderr);
  for (;;) {
    char answer =
        Ask("  Re-try the copy, Skip this file, temporary DOS prompt, or Quit ? (R,S,D,Q) ", "RSDQ",
            'Q');
    if (answer == 'Q') return CopyResult::kEndOfRun;
    if (answer == 'S') return CopyResult::kSkip;
    if (answer == 'R') return CopyResult::kRetry;
    std::fputs("\n\tType EXIT to return to REPLIX\n", stderr);
    // A shell that could not run has said why; the question comes again either way.
    (void)RunTemporaryShell();
    std::fprintf(stderr, "Ready to retry copying %s\n                    to %s\n",
                 dos::ShownText(run.sourcePath).c_str(), dos::ShownText(run.destPath).c_str());
  }
}

int RunTemporaryShell() {
  std::optional<std::string> shell = dos::GetEnvironmentValue("COMSPEC");
  if (!shell) {
    std::fputs("Can't shell to DOS: No COMSPEC.\n", stderr);
    return -1;
  }
  std::fflush(nullptr);
  int result = dos::RunAndWait(shell->c_str());
  // A shell that ran and failed has its status to tell, not a system error.
  if (result > 0) std::fprintf(stderr, "Error shelling to DOS: exit status %d\n", result);
  if (result < 0) dos::ReportSystemError("Error shelling to DOS", dos::DosError());
  return result;
}
