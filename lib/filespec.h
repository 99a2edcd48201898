#pragma once

// Validation of filespecs and name lists.

#include "lib/tool_frame.h"

/// What a filespec or name list is checked as: a source, an exclude or backup list, a destination.
enum FilespecKind { kSourceSpec = 0, kNameListSpec = 1, kDestinationSpec = 3 };

/// Checks (and normalises in place) a source or destination filespec held in a 256-character
/// buffer; 0 when valid, 1 after a message. A source whose fixed directory does not exist ends
/// the program with exit code 1 after "%s: Path not found: %s\n" with the tool's name.
int ValidateFilespec(const ToolFrame& tool, char* filespec, FilespecKind kind);

/// Checks (and normalises in place) a name list of kind 0, 1 or 3 held in a 256-character
/// buffer; 0 or 1 as above.
int ValidateNameList(char* list, FilespecKind kind);
