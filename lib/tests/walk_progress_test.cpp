// The count of a long walk on the status line: from a second on, the entries handled so far
// and the path of the last, never when nobody watches.

#include "lib/walk_progress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

double fakeNow = 0;
double FakeClock() {
  return fakeNow;
}

TEST(WalkProgress, CountsTheEntriesAndShowsTheLastPathFromASecondOn) {
  for (bool watched : {true, false}) {
    std::string shown;
    dos::ProgressLine line([&shown](const std::string& text) { shown += "[" + text + "]"; },
                           watched, 0.0, 80);
    WalkProgress progress(line, FakeClock, "changed");
    fakeNow = 0.5;
    progress.Count("C:\\A.TXT");
    fakeNow = 1.0;
    progress.Count("C:\\B.TXT");
    fakeNow = 1.05;
    progress.Count("C:\\C.TXT");
    fakeNow = 1.2;
    for (int i = 0; i < 1000; ++i) progress.Count("C:\\SUB\\D.TXT");
    line.Clear();
    EXPECT_EQ(shown, watched ? "[2 changed  C:\\B.TXT][4 changed  C:\\SUB\\D.TXT][]" : "")
        << watched;
  }
}

TEST(WalkProgress, FollowsTheDirectoriesReadWhereNothingMatches) {
  std::string shown;
  dos::ProgressLine line([&shown](const std::string& text) { shown += "[" + text + "]"; }, true,
                         0.0, 80);
  WalkProgress progress(line, FakeClock, "listed");
  DirectoryVisit visit = progress.Visit();
  ASSERT_TRUE(visit);
  fakeNow = 2.0;
  EXPECT_TRUE(visit("C:\\EMPTY\\"));
  line.Clear();
  EXPECT_EQ(shown, "[0 listed  C:\\EMPTY\\][]");
  dos::ProgressLine quiet([](const std::string&) {}, false, 0.0, 80);
  EXPECT_FALSE(WalkProgress(quiet, FakeClock, "listed").Visit());
}

}  // namespace
