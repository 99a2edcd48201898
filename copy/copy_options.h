#pragma once

// REPLIX's run as one value: the choices of the command line and the state of the run as it
// advances, made by the run's function and handed down to what it calls.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/selection.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "platform/services/dos.h"

class CopyProgress;

/// The handle value of a destination that is not open.
inline constexpr dos::Handle kNoHandle = -1;

/// Where a step of copying one file leads the run.
enum class CopyResult {
  kDone,      // the step is done; go on
  kRetry,     // the copy failed and may be tried again
  kSkip,      // this file is left alone; go on with the next
  kQuit,      // the user ends the run
  kEndOfRun,  // a failure ends the run
};

/// What the command line chose; one per run.
struct CopyOptions {
  bool listing = true;
  bool keepStructure = true;
  bool verify = true;
  bool ifMissing = false;
  bool ifExists = false;
  bool ifNewer = false;
  bool ifOlder = false;
  bool overwrite = false;
  bool backup = false;
  char backupSpec[20] = "*.BAK";
  bool modified = false;
  bool subdirs = false;
  bool touch = false;
  bool copyAttributes = false;
  bool createPath = false;
  bool everyDirectory = false;  // /DIRECTORIES: also the directories that get no file
  WalkOrder order = kOrderName;
};

/// How a destination file was counted.
struct CountedDestination {
  bool replaced = false;   // overwritten, else created
  bool copied = false;     // its copy (or, joined, the file) counted as verified
  bool directory = false;  // a directory counted as created
};

/// The destinations counted, by path (upper case, without a trailing dot): until the drive
/// has written them out, a failed write-back can still lose them. Kept in the order of their
/// counting, so that a file costs no lookup; the counts that stand are gathered only when a
/// write-back has failed.
class CountedDestinations {
 public:
  /// The destinations are not kept (their drive writes at once, so a write-back loses none):
  /// each count is then only handed back to its caller.
  void KeepNone() { keep_ = false; }
  /// The destination `path` (a full path; trailing dots and backslashes make no difference)
  /// counts as `counted` (in place of any earlier count); the count stays in place.
  CountedDestination& Count(const char* path, CountedDestination counted);
  /// `path` counts no more.
  void Forget(const char* path);
  /// The counts that stand, by path.
  [[nodiscard]] std::unordered_map<std::string, CountedDestination> Standing() const;

 private:
  std::deque<std::pair<std::string, std::optional<CountedDestination>>> log_;
  bool keep_ = true;
  CountedDestination unkept_;  // the last count, where none is kept
};

/// A copy handed to the destination drive to be written behind: what copying it again the
/// usual way needs.
struct BehindCopy {
  std::string sourcePath;
  std::string destPath;
  FoundEntry entry;
};

/// One run of REPLIX: what the command line chose and the state as it advances from file to
/// file. The overwrite question's "All" changes `options.overwrite` for the rest of the run.
struct CopyRun {
  CopyOptions options;
  SelectionRecord selection;
  char sourceSpec[kTextSize] = {};
  char sourcePath[kTextSize] = {};      // the current source file
  std::optional<size_t> relativeStart;  // where the recreated part of a source directory begins
  char destinationSpec[kTextSize] = {};
  char destDir[kTextSize] = {};
  char namePattern[kTextSize] = {};
  char destPath[kTextSize] = {};
  bool appending = false;
  dos::Handle destHandle = kNoHandle;
  FoundEntry entry;
  Walker walker;
  uint32_t matched = 0;
  uint32_t copied = 0;
  uint32_t lost = 0;  // copies inside a joined file that was deleted afterwards
  uint32_t created = 0;
  uint32_t overwritten = 0;
  uint32_t directoriesMatched = 0;  // source directories whose copies /DIRECTORIES asks for
  uint32_t directoriesCreated = 0;
  bool directoryFailed = false;     // one of them could not be made: the run ends
  bool destinationCounted = false;  // the last destination opened is counted ...
  bool destinationExisted = false;  // ... as overwritten, else as created
  CountedDestinations counted;
  bool backupMade = false;           // the current file's old contents were renamed to its backup
  std::string recreatedFrom;         // the source directory whose copy is ...
  std::string recreatedAs;           // ... this destination directory
  CopyProgress* progress = nullptr;  // the status line of the run, when someone watches it
  std::vector<BehindCopy> behind;    // copies written behind, in order, not yet settled
  std::optional<bool> writesBehind;  // the drives write copies behind, once both are in use
};

/// The number (0 = A) of the drive the run copies to.
inline int DestinationDrive(const CopyRun& run) {
  return UpperChar(run.destDir[0]) - 'A';
}

/// True when any of /IFMISSING, /IFEXISTS, /IFNEWER, /IFOLDER is on.
[[nodiscard]] bool AnyIfModifier(const CopyOptions& options);
