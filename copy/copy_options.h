#pragma once

// REPLIX's two program-wide records: the choices of the command line and the state of the run.

#include <cstdint>

#include "lib/walker.h"
#include "platform/services/dos.h"

/// The handle value of a destination that is not open.
inline constexpr dos::Handle kNoHandle = -1;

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
  int order = kOrderName;
};

/// The state of the run as it advances from file to file; one per run.
struct CopyRun {
  char sourceSpec[256] = {};
  char sourcePath[272] = {};  // the walker's directory, then room for the entry's name
  int relativeStart = -1;     // -1: nothing of the source directory is recreated
  char destinationSpec[256] = {};
  char destDir[256] = {};
  char namePattern[256] = {};
  char destPath[256] = {};
  bool appending = false;
  dos::Handle destHandle = kNoHandle;
  uint16_t stampDate = 0;
  uint16_t stampTime = 0;
  FoundEntry entry;
  char answer[8] = {};
  uint32_t matched = 0;
  uint32_t copied = 0;
  uint32_t lost = 0;  // copies inside a joined file that was deleted afterwards
  uint32_t created = 0;
  uint32_t overwritten = 0;
  bool destinationCounted = false;  // the last destination opened is counted ...
  bool destinationExisted = false;  // ... as overwritten, else as created
  int status = 0;
  int walkResult = 0;
  int lastPrepare = 0;      // the last result of PrepareDestination
  bool backupMade = false;  // the current file's old contents were renamed to its backup
  bool remnant = false;     // a failed copy left the current file's destination cut back, empty
};

/// The run's options.
extern CopyOptions copyOptions;
/// The run's state.
extern CopyRun copyRun;

/// True when any of /IFMISSING, /IFEXISTS, /IFNEWER, /IFOLDER is on.
bool AnyIfModifier();
