#pragma once

// The command-line frame of the file tools and the selection record it fills.

#include <cstdint>

#include "lib/keyword.h"

/// What the common modifiers select; one per program, filled by ParseCommandLine.
struct SelectionRecord {
  uint16_t requiredAttributes = 0;    // an entry needs one of these bits (0: no requirement)
  uint16_t excludedAttributes = 0;    // an entry with any of these bits is skipped; tool preset
  uint32_t since = 0;                 // DosDateTime, inclusive
  uint32_t before = 0xFFFFFFFF;       // DosDateTime, exclusive
  uint64_t minimumSize = 0;           // bytes, inclusive (/BIGGER)
  uint64_t maximumSize = UINT64_MAX;  // bytes, inclusive (/SMALLER)
  char excludeList[256] = {};         // normalised name patterns from /EXCLUDE
};

/// The program's one selection record.
extern SelectionRecord selection;

// Supplied by each tool program (link-time definitions, exactly one of each per program).
/// The tool's name as library messages show it.
extern const char ToolName[];
/// The attribute letters that the tool allows after `+`.
extern const char ToolPlusLetters[];
/// > 0: the tool took the piece; 0: not the tool's, the library tries its modifiers;
/// < 0: taken, and parsing ends at once.
int ToolOptionHandler(char* piece);

/// Cuts the arguments into pieces, handles attribute specifiers and the library's modifiers,
/// offers every other piece to ToolOptionHandler. Returns 0, or 4 after its message.
int ParseCommandLine(int& argc, char** argv);

/// The OR of the bits of `letters` (each in `allowed` and in "ADVSHR"), or -1 after
/// "Invalid attribute specifier \"%c\"\n".
int ParseAttributeLetters(const char* allowed, const char* letters);

/// Writes the two common usage lines with the tool's syntax line to standard error.
void PrintModifierUsage(const char* syntax);
