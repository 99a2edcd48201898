#pragma once

// The command-line frame of the file tools and the selection record it fills.

#include <cstdint>

#include "lib/keyword.h"
#include "lib/text.h"
#include "lib/tool_frame.h"

/// What the common modifiers select; one per program, filled by ParseCommandLine.
struct SelectionRecord {
  uint16_t requiredAttributes = 0;    // an entry needs one of these bits (0: no requirement)
  uint16_t excludedAttributes = 0;    // an entry with any of these bits is skipped; tool preset
  uint32_t since = 0;                 // DosDateTime, inclusive
  uint32_t before = 0xFFFFFFFF;       // DosDateTime, exclusive
  uint64_t minimumSize = 0;           // bytes, inclusive (/BIGGER)
  uint64_t maximumSize = UINT64_MAX;  // bytes, inclusive (/SMALLER)
  char excludeList[kTextSize] = {};   // normalised name patterns from /EXCLUDE
};

/// Cuts the arguments into pieces, handles attribute specifiers and the library's modifiers
/// into `selection` (whose excludedAttributes hold the tool's preset), offers every other piece
/// to the tool's handler. Returns 0, or 4 after its message.
[[nodiscard]] int ParseCommandLine(const ToolFrame& tool, SelectionRecord& selection, int& argc,
                                   char** argv);

/// The OR of the bits of `letters` (each in `allowed` and in "ADVSHR"), or -1 after
/// "Invalid attribute specifier \"%c\"\n".
[[nodiscard]] int ParseAttributeLetters(const char* allowed, const char* letters);

/// True when a piece is an attribute specifier: `+letters`, or `-letters` without a `.` (a
/// file name may begin with `-`).
[[nodiscard]] bool IsAttributeSpecifier(const char* piece);

/// Writes the two common usage lines with the tool's syntax line and plus letters to standard
/// error.
void PrintModifierUsage(const ToolFrame& tool, const char* syntax);

/// The notice line of the file tools' usage texts.
inline constexpr char kToolNotice[] = "Part of the Tessary file tools; free to use and to share.\n";

/// Writes the end of a usage text to standard error: the version line and `notice`.
void PrintUsageEnd(const char* notice = kToolNotice);

/// Hidden and system entries are selected only when asked for with +H or +S: adds to the
/// excluded bits whichever of the two the required bits do not name.
void ExcludeHiddenAndSystemUnlessRequired(SelectionRecord& selection);
