#pragma once

// Destination preparation and recovery: the /IF tests, the overwrite prompt, backups, the
// creation of destination files and directories, and the prompt after a failed copy.

/// Readies copyRun.destPath for the current file: 0 open in copyRun.destHandle; 1 skip this
/// file; 2 the user quits the run; -1 after an error message (the run ends).
int PrepareDestination(char* destPath);

/// The destination that PrepareDestination opened last has been deleted: it no longer counts
/// as created or overwritten, and a joined file takes the copies appended to it along.
void ForgetDestination();

/// Returns once `destDir` exists, asking first unless `createPath`; otherwise ends the program
/// with exit code 4.
void EnsureDestinationDirectory(char* destDir, bool createPath);

/// Creates the missing directories of the destination file `destPath`: 0, or -1 after a message.
int MakeDestinationPath(char* destPath);

/// After a retryable failure asks what to do: leaves copyRun.status above 0 (re-try), 0 (skip)
/// or -1 (end the run).
void RecoveryPrompt();

/// Runs the command interpreter named by COMSPEC and waits for it: 0, or non-zero after a
/// message.
int RunTemporaryShell();
