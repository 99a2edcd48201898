#pragma once

// Validation of filespecs and name lists.

#include <string>

#include "lib/tool_frame.h"

/// What a filespec or name list is checked as: a source, an exclude or backup list, a destination.
enum FilespecKind { kSourceSpec = 0, kNameListSpec = 1, kDestinationSpec = 3 };

/// Why a filespec was refused; each refusal has written its message.
enum class FilespecRefusal {
  kNone,         // accepted
  kShape,        // not a filespec of its kind: the tool shows its usage text
  kNoDirectory,  // a source's fixed directory does not exist, or its drive is not ready
  kNoDrive,      // no drive is mapped to the letter
};

/// The exit code that ends a program after `refusal`: 4 for a shape or a drive, 1 for a
/// directory, 0 for none.
[[nodiscard]] int FilespecExitCode(FilespecRefusal refusal);

/// Checks (and normalises in place) the shape of a source or destination filespec held in a
/// 256-character buffer, up to its name part; 0 when valid, 1 after a message. `unmatched`
/// receives the part typed as a long name that no entry has, for the hint after a refusal.
[[nodiscard]] int CheckFilespecShape(char* filespec, FilespecKind kind, std::string& unmatched);

/// Checks that the drive of a filespec that passed CheckFilespecShape is mapped and, for a
/// source, that its fixed directory exists: kNone, or the refusal after
/// "%s: Invalid drive %c: ...", "%s: Path not found: %s\n" or "%s: Drive not ready: %s\n"
/// with the tool's name.
[[nodiscard]] FilespecRefusal CheckFilespecPlace(const ToolFrame& tool, const char* filespec,
                                                 FilespecKind kind, const std::string& unmatched);

/// Checks (and normalises in place) a source or destination filespec held in a 256-character
/// buffer: its shape, its place, then its name part as a name list.
[[nodiscard]] FilespecRefusal ValidateFilespec(const ToolFrame& tool, char* filespec,
                                               FilespecKind kind);

/// Checks (and normalises in place) a name list of kind 0, 1 or 3 held in a 256-character
/// buffer; 0 when valid, 1 after a message.
[[nodiscard]] int ValidateNameList(char* list, FilespecKind kind);
