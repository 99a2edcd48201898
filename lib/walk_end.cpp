#include "lib/walk_end.h"

#include <cstdio>

#include "lib/walker.h"

void ShowUsageOnRefusal(int walkResult, const std::function<void(int code)>& showUsage) {
  if (walkResult < 0) showUsage(-walkResult);
}

int ReportNoMatch(const char* tool, const char* things, const char* spec) {
  std::fprintf(stderr, "%s: No %s match %s\n", tool, things, spec);
  return WalkFailed() ? 4 : 2;
}
