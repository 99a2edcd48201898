#include "filetools/removal.h"

#include <cstdio>
#include <cstring>

#include "lib/filespec.h"
#include "lib/path.h"
#include "lib/selection.h"
#include "lib/walker.h"
#include "platform/process/process.h"
#include "platform/services/dos_error.h"
#include "platform/services/shown_text.h"

void ShowRemovalUsage(const char* syntax, int code) {
  PrintModifierUsage(syntax);
  std::fputs("  /NOCONFIRM /NOLIST /PROMPT (syn. /INDIVIDUALLY)\nV2.0 Jan 11 1993\n", stderr);
  std::fputs("Part of the Tessary file tools; free to use and to share.\n", stderr);
  dos::EndProgram(code);
}

int HandleRemovalOption(RemovalOptions& options, const char* piece, const char* syntax) {
  if (MatchAbbreviation("/HELP", piece, 2) || MatchAbbreviation("/?", piece, 2))
    ShowRemovalUsage(syntax, 0);
  if (MatchAbbreviation("/NOLIST", piece, 4)) {
    options.listing = false;
    return 1;
  }
  if (MatchAbbreviation("/INDIVIDUALLY", piece, 2) || MatchAbbreviation("/PROMPT", piece, 2)) {
    options.individually = true;
    return 1;
  }
  if (MatchAbbreviation("/NOCONFIRM", piece, 4)) {
    options.noConfirm = true;
    return 1;
  }
  if (piece[0] == '/' || options.spec[0] != '\0') return 0;
  std::strcpy(options.spec, piece);  // pieces are at most 255 characters
  return 1;
}

void PrepareRemovalSpec(RemovalOptions& options, const char* syntax) {
  char full[sizeof options.spec];
  FullPath(options.spec, full);
  std::strcpy(options.spec, full);
  if (ValidateFilespec(options.spec, kSourceSpec) != 0) ShowRemovalUsage(syntax, 4);
}

void WalkRemoval(const RemovalOptions& options, char* path, FoundEntry* entry, bool childrenFirst,
                 bool (*handle)(int walkResult), const char* syntax) {
  int result = WalkStart(options.spec, path, entry, selection.requiredAttributes,
                         selection.excludedAttributes, childrenFirst, kOrderName, selection.before,
                         selection.since);
  for (; result > 0; result = WalkNext(entry))
    if (!handle(result)) break;
  if (result < 0) ShowRemovalUsage(syntax, -result);
}

void ReportRefusal(const char* refusal, const char* path) {
  // One report, so that it keeps its place among the lines already written to stdout.
  char prefix[kTextSize + 32];
  std::snprintf(prefix, sizeof prefix, "%s %s", refusal, dos::ShownText(path).c_str());
  dos::ReportSystemError(prefix);
}

int RemovalExitCode(bool anyDone, bool anyFailed) {
  if (!anyFailed) return 0;
  return anyDone ? 3 : 4;
}
