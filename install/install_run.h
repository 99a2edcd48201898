#pragma once

// The installer's run: where it installs, what it was asked to do, and where AUTOEXEC.BAT, its
// backup and the scratch copy are. InstallerMain holds one and hands it to each step.

/// One run of the installer.
struct InstallRun {
  char installerDirectory[256] = {};  // the program's own directory, ending in '\'
  char installDirectory[256] = {};    // full path, upper case; "A:" for a root
  bool atSignSupported = false;       // DOS 3.30 or later understands "@" in batch files
  bool pathChanged = false;           // a PATH command received installDirectory
  bool updateWanted = false;          // the user asked for AUTOEXEC.BAT to be updated
  char autoexecPath[256] = {};        // boot drive + "\AUTOEXEC.BAT"
  char backupPath[256] = {};          // boot drive + "\AUTOEXEC.BAK"
  char scratchPath[256] = {};         // boot drive + "\AUTOEXEC.CV"
};
