/*
 * Parses a tool's command line into a selection record of attributes, dates, sizes and excluded
 * names. Arguments are cut into pieces at slashes, and each piece is tried as an attribute
 * specifier, then by the tool's own handler, then as a library modifier. Errors are printed where
 * they are found and end the parse with 4. ExcludeHiddenAndSystemUnlessRequired reads the required
 * attributes, so it has to follow ParseCommandLine, which clears them.
 */
#include "lib/selection.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "lib/date_time.h"
#include "lib/filespec.h"
#include "lib/text.h"
#include "platform/process/linux_options.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "platform/services/dos_time.h"

namespace {

constexpr char kAttributeLetters[] = "ADVSHR";
constexpr int kAttributeBits[] = {0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// The defaults let every date and size through. The excluded attributes are not reset, so what the
// caller has put there stays in force and takes part in the conflict check.
void ResetSelection(SelectionRecord& selection) {
  selection.requiredAttributes = 0;
  selection.since = 0;
  selection.before = 0xFFFFFFFF;
  selection.minimumSize = 0;
  selection.maximumSize = UINT64_MAX;
  selection.excludeList[0] = '\0';
}

/// Reads the date value at `cursor` into `result`; false after "Invalid date/time: %s\n".
[[nodiscard]] bool ReadDateValue(const char* cursor, uint32_t& result) {
  if (ParseDateTime(cursor, result) == 1 && *cursor == '\0') return true;
  std::fprintf(stderr, "Invalid date/time: %s\n", cursor);
  std::fputs("A date is month-day[-yy], a time hh:mm[:ss]: /BEFORE:1-15-93:14:30\n", stderr);
  return false;
}

/// Reads the size value at `cursor` into `result`; false after "Invalid file size: %s\n".
[[nodiscard]] bool ReadSizeValue(const char* cursor, uint64_t& result) {
  if (*cursor == ':' || *cursor == '=') ++cursor;
  const char* p = cursor;
  uint64_t value = 0;
  bool fits = std::isdigit(static_cast<unsigned char>(*p)) != 0;
  for (; fits && std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    unsigned digit = static_cast<unsigned>(*p - '0');
    // Tested before the multiplication, so a value above the 64-bit maximum is refused. The
    // product may wrap in that round, but the loop then ends and the value is discarded.
    fits = value <= (UINT64_MAX - digit) / 10;
    value = value * 10 + digit;
  }
  if (fits && *p == '\0') {
    result = value;
    return true;
  }
  std::fprintf(stderr, "Invalid file size: %s\n", cursor);
  return false;
}

/// Appends an /EXCLUDE value to the list and normalises it; false after a message.
[[nodiscard]] bool AddExclusions(SelectionRecord& selection, const char* piece,
                                 const char* cursor) {
  if (*cursor != ':' && *cursor != '=') return false;
  ++cursor;
  char* list = selection.excludeList;
  size_t length = std::strlen(list);
  // Counts the joining comma as well; an equal size is refused because the terminator needs the
  // last byte.
  size_t needed = length + (length > 0 ? 1 : 0) + std::strlen(cursor);
  if (needed >= sizeof selection.excludeList) {
    std::fprintf(stderr, "Exclude list too long: %s\n", piece);
    return false;
  }
  if (length > 0) list[length++] = ',';
  std::strcpy(list + length, cursor);
  // The whole list is checked again, earlier names included, because normalising can lengthen it.
  return ValidateNameList(list, kNameListSpec) == 0;
}

/// Sets `before` to the same time of day on the day after `since`.
void SetOneDayWindow(SelectionRecord& selection) {
  int month = 0;
  int day = 0;
  int year = 0;
  dos::DosDateParts since = dos::SplitDosDate(static_cast<uint16_t>(selection.since >> 16));
  // Going through a day number carries over month and year ends: /ON:1-31-93:14:30 gives a
  // `before` of 2-1-93 at 14:30. The date fills the upper 16 bits and the time the lower 16.
  DateFromDayNumber(DayNumber(since.month, since.day, since.year - 1980) + 1, month, day, year);
  uint32_t nextDate = dos::MakeDosDate(year + 1980, month, day);
  selection.before = nextDate << 16 | (selection.since & 0xFFFF);
}

/// Handles a piece the tool declined; false after its message (if any).
[[nodiscard]] bool HandleLibraryModifier(SelectionRecord& selection, char* piece) {
  const char* cursor = piece;
  // The minimum lengths keep keywords with the same first letter apart: /BE and /BI differ at the
  // third character, as do /SI and /SM.
  if (MatchKeyword("/BEFORE", cursor, 3)) return ReadDateValue(cursor, selection.before);
  if (MatchKeyword("/SINCE", cursor, 3)) return ReadDateValue(cursor, selection.since);
  if (MatchKeyword("/ON", cursor, 2)) {
    if (!ReadDateValue(cursor, selection.since)) return false;
    SetOneDayWindow(selection);
    return true;
  }
  if (MatchKeyword("/BIGGER", cursor, 3)) return ReadSizeValue(cursor, selection.minimumSize);
  if (MatchKeyword("/SMALLER", cursor, 3)) return ReadSizeValue(cursor, selection.maximumSize);
  if (MatchKeyword("/EXCLUDE", cursor, 2)) return AddExclusions(selection, piece, cursor);
  std::fprintf(stderr, "Unrecognized modifier: %s\n", piece);
  return false;
}

// kStop ends the parse early but without an error; kError leads to exit code 4.
enum class PieceResult { kNext, kStop, kError };

/// The state of one parse: the tool and the record being filled.
struct Parse {
  const ToolFrame& tool;
  SelectionRecord& selection;
};

PieceResult HandlePiece(const Parse& parse, char* piece) {
  SelectionRecord& selection = parse.selection;
  // Only modifiers and attribute specifiers are upper-cased; other pieces reach the tool's handler
  // as typed.
  if (piece[0] == '/') UpperCase(piece);
  if (IsAttributeSpecifier(piece)) {
    UpperCase(piece);
    bool required = piece[0] == '+';
    // A + accepts only the letters that the tool supports, while a - accepts all six.
    const char* allowed = required ? parse.tool.toolPlusLetters : kAttributeLetters;
    int bits = ParseAttributeLetters(allowed, piece + 1);
    if (bits < 0) return PieceResult::kError;
    (required ? selection.requiredAttributes : selection.excludedAttributes) |=
        static_cast<uint16_t>(bits);
    return PieceResult::kNext;
  }
  // The tool is asked before the library, so it can claim a keyword for itself. Zero passes the
  // piece on, a positive result consumes it and a negative one stops the parse.
  int taken = parse.tool.toolOptionHandler ? parse.tool.toolOptionHandler(piece) : 0;
  if (taken < 0) return PieceResult::kStop;
  if (taken > 0) return PieceResult::kNext;
  return HandleLibraryModifier(selection, piece) ? PieceResult::kNext : PieceResult::kError;
}

/// Handles the pieces of one argument in order.
PieceResult HandleArgument(const Parse& parse, char* argument) {
  char* piece = argument;
  while (*piece != '\0') {
    // The search starts at the second character so that a piece keeps its own leading slash:
    // *.TXT/EX:OLD/S gives *.TXT, /EX:OLD and /S. A piece that begins with a quote runs to the end
    // of the argument.
    char* end = piece[0] == '"' ? piece + std::strlen(piece) : std::strchr(piece + 1, '/');
    if (end == nullptr) end = piece + std::strlen(piece);
    char saved = *end;
    *end = '\0';
    PieceResult result = HandlePiece(parse, piece);
    *end = saved;
    if (result != PieceResult::kNext) return result;
    piece = end;
  }
  return PieceResult::kNext;
}

}  // namespace

int ParseCommandLine(const ToolFrame& tool, SelectionRecord& selection, int& argc, char** argv) {
  ResetSelection(selection);
  const Parse parse{tool, selection};
  for (int i = 1; i < argc; ++i) {
    if (std::strlen(argv[i]) >= kTextSize) {
      std::fprintf(stderr, "Argument longer than %zu characters: %.40s...\n", kTextSize - 1,
                   argv[i]);
      return 4;
    }
    PieceResult result = HandleArgument(parse, argv[i]);
    if (result == PieceResult::kError) return 4;
    // Later arguments are left unread, but the conflict check below still runs.
    if (result == PieceResult::kStop) break;
  }
  if (selection.requiredAttributes & selection.excludedAttributes) {
    std::fputs("Conflicting attribute specifiers.\n", stderr);
    return 4;
  }
  return 0;
}

int ParseAttributeLetters(const char* allowed, const char* letters) {
  int bits = 0;
  for (const char* p = letters; *p != '\0'; ++p) {
    const char* known = std::strchr(kAttributeLetters, *p);
    if (std::strchr(allowed, *p) == nullptr || known == nullptr) {
      std::fprintf(stderr, "Invalid attribute specifier \"%c\"\n", *p);
      return -1;
    }
    // The two tables run in parallel, so AH gives 0x20 | 0x02 = 0x22. An empty string gives 0.
    bits |= kAttributeBits[known - kAttributeLetters];
  }
  return bits;
}

bool IsAttributeSpecifier(const char* piece) {
  // A dot after - marks a name, so -OLD.TXT goes on to the tool's handler.
  return piece[0] == '+' || (piece[0] == '-' && std::strchr(piece, '.') == nullptr);
}

void PrintModifierUsage(const ToolFrame& tool, const char* syntax) {
  std::fprintf(stderr,
               "Usage:\t%s \n  +%s -%s /EXCLUDE:file.ext  /?\n  /BEFORE:date:time /SINCE:date:time "
               "/ON:date:time /BIGGER:size /SMALLER:size\n",
               syntax, tool.toolPlusLetters, tool.toolPlusLetters);
}

void PrintUsageEnd(const char* notice) {
  std::fprintf(stderr, "%s\n", dos::kVersionLine);
  std::fputs(notice, stderr);
}

void ExcludeHiddenAndSystemUnlessRequired(SelectionRecord& selection) {
  // After +H only the system bit is added, since excluding a required attribute would leave
  // nothing to select.
  selection.excludedAttributes |=
      (dos::kAttrHidden | dos::kAttrSystem) & ~selection.requiredAttributes;
}
