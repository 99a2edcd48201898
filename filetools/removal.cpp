/*
 * Turns a command line into checked removal options and drives the walk that feeds a tool's
 * handler. Parsing comes first, because the walk starts from the full path that it leaves in
 * options.spec. Bad input ends the program here, while refusals of single entries are reported and
 * reach the exit code through the caller's flags.
 */
#include "filetools/removal.h"

#include <cstdio>
#include <cstring>

#include "lib/filespec.h"
#include "lib/path.h"
#include "lib/walk_end.h"
#include "lib/walk_progress.h"
#include "lib/walker.h"
#include "platform/process/process.h"
#include "platform/services/dos_error.h"
#include "platform/services/shown_text.h"

void ShowRemovalUsage(const RemovalTool& tool, int code) {
  PrintModifierUsage(tool.frame, tool.syntax);
  std::fputs("  /NOCONFIRM /NOLIST /PROMPT (syn. /INDIVIDUALLY)\n", stderr);
  PrintUsageEnd();
  dos::EndProgram(code);
}

int HandleRemovalOption(RemovalOptions& options, const char* piece, const RemovalTool& tool) {
  if (MatchAbbreviation("/HELP", piece, 2) || MatchAbbreviation("/?", piece, 2))
    ShowRemovalUsage(tool, 0);
  // /NOLIST and /NOCONFIRM share "/NO" and first differ at their fourth character.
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
  // An empty spec means no filespec yet, so a second one is declined with 0.
  if (piece[0] == '/' || options.spec[0] != '\0') return 0;
  std::strcpy(options.spec, piece);  // pieces are at most 255 characters
  return 1;
}

void ParseRemovalCommandLine(RemovalTool& tool, RemovalOptions& options, SelectionRecord& selection,
                             int argc, char** argv) {
  // The handler stays in tool.frame and holds references, so `options` must outlive every parse
  // with that frame.
  tool.frame.toolOptionHandler = [&options, &tool](char* piece) {
    return HandleRemovalOption(options, piece, tool);
  };
  if (ParseCommandLine(tool.frame, selection, argc, argv) != 0) ShowRemovalUsage(tool, 4);
  char full[sizeof options.spec];
  if (!FullPath(options.spec, full)) dos::EndProgram(4);
  std::strcpy(options.spec, full);
  // Only a misshapen filespec brings up the usage text; other refusals end with their own code.
  FilespecRefusal refusal = ValidateFilespec(tool.frame, options.spec, kSourceSpec);
  if (refusal == FilespecRefusal::kShape) ShowRemovalUsage(tool, 4);
  if (refusal != FilespecRefusal::kNone) dos::EndProgram(FilespecExitCode(refusal));
}

int WalkRemoval(const RemovalTool& tool, const RemovalOptions& options,
                const SelectionRecord& selection, WalkOptions walk, Walker& walker,
                const RemovalHandler& handle) {
  FoundEntry entry;
  dos::ProgressLine line = WalkStatusLine();
  WalkProgress progress(line, dos::SteadySeconds, tool.done);
  int result = walker.Start(options.spec, selection, walk, &entry, progress.Visit());
  for (; result > 0; result = walker.Next(&entry)) {
    // Stopping here leaves `result` positive, which ends the walk with 0 like a finished one.
    if (!handle(result, entry)) break;
    progress.Count(walker.EntryPath());
  }
  return EndRefusedWalk(result, [&tool](int code) { ShowRemovalUsage(tool, code); });
}

void ReportRefusal(const char* refusal, const char* path, int error) {
  // One report, so that it keeps its place among the lines already written to stdout.
  char prefix[kTextSize + 32];
  std::snprintf(prefix, sizeof prefix, "%s %s", refusal, dos::ShownText(path).c_str());
  dos::ReportSystemError(prefix, error);
}

// One removal and one refusal give 3, refusals alone 4; declining everything gives 0.
int RemovalExitCode(bool anyDone, bool anyFailed) {
  if (!anyFailed) return 0;
  return anyDone ? 3 : 4;
}
