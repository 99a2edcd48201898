#pragma once

// Destination preparation and recovery: the /IF tests, the overwrite prompt, backups, the
// creation of destination files and directories, and the prompt after a failed copy.

#include <string>
#include <vector>

#include "copy/copy_options.h"

/// What PrepareDestination left ready.
struct PreparedDestination {
  CopyResult result = CopyResult::kDone;  // kDone, kSkip, kQuit, or kEndOfRun after a message
  dos::Handle handle = kNoHandle;         // the created destination, open when kDone
  bool replaced = false;                  // an old file of that name was overwritten or backed up
};

/// Readies run.destPath for the current file (run.entry from run.sourcePath): the /IF tests, the
/// overwrite question (whose "All" sets run.options.overwrite), the backup or deletion of an old
/// file, the creation. A source with a long name may move run.destPath to that name's entry.
[[nodiscard]] PreparedDestination PrepareDestination(CopyRun& run);

/// Returns once run.destDir exists, asking first unless /CREATE; otherwise ends the program
/// with exit code 4.
void EnsureDestinationDirectory(CopyRun& run);

/// The copy of the walk's directory `sourceDir` below the destination directory: the
/// recreated part's directories each the entry of its source directory's long name, as
/// dos::ResolveLongName finds it (the 8.3 names for none, or with the structure flattened).
[[nodiscard]] std::string RecreatedDirectory(CopyRun& run, const char* sourceDir);

/// Creates the missing directories of the destination file run.destPath: 0, or -1 after a
/// message.
[[nodiscard]] int MakeDestinationPath(CopyRun& run);

/// Creates the directory `destDir` (ending in `\`) and its missing parents; those that pair
/// with the source directory `sourceDir` take its long names. Each directory made is added to
/// `made` (ending in `\`). 0, or -1 after a message.
[[nodiscard]] int MakeDestinationDirectory(const char* destDir, const char* sourceDir,
                                           std::vector<std::string>& made);

/// After a retryable failure asks what to do: kRetry, kSkip, or kEndOfRun (quit).
[[nodiscard]] CopyResult RecoveryPrompt(const CopyRun& run);

/// Runs the command interpreter named by COMSPEC and waits for it: 0, or non-zero after a
/// message.
[[nodiscard]] int RunTemporaryShell();
