#pragma once

// The installer's program-wide state: where it installs, what it was asked to do, and the
// line buffers that the template expansion and the AUTOEXEC.BAT update share.

/// Everything the installer's steps share; one per program.
struct InstallerState {
  char installerDirectory[256] = {};  // the program's own directory, ending in '\'
  char installDirectory[256] = {};    // full path, upper case; "A:" for a root
  bool atSignSupported = false;       // DOS 3.30 or later understands "@" in batch files
  bool pathChanged = false;           // a PATH command received installDirectory
  bool updateWanted = false;          // the user asked for AUTOEXEC.BAT to be updated
  char autoexecPath[256] = {};        // boot drive + "\AUTOEXEC.BAT"
  char backupPath[256] = {};          // boot drive + "\AUTOEXEC.BAK"
  char scratchPath[256] = {};         // boot drive + "\AUTOEXEC.CV"
  char line[256] = {};                // one line of AUTOEXEC.BAT or a template, or an answer
  char upperLine[256] = {};           // the current AUTOEXEC.BAT line in upper case
};

/// The installer's one state record.
extern InstallerState installer;
