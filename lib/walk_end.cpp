/*
 * Turns a refused or fruitless walk into a message and an exit code; a refused filespec's code is
 * its negative walk result with the sign dropped.
 */
#include "lib/walk_end.h"

#include <cstdio>

#include "lib/checked_alloc.h"

int EndRefusedWalk(int walkResult, const std::function<void(int code)>& showUsage) {
  if (walkResult >= 0) return 0;
  if (walkResult == kWalkOutOfMemory) return ReportOutOfMemory();
  showUsage(-walkResult);
  return -walkResult;
}

int ReportNoMatch(const Walker& walker, const char* tool, const char* things, const char* spec) {
  std::fprintf(stderr, "%s: No %s match %s\n", tool, things, spec);
  return walker.Failed() ? 4 : 2;
}
