/*
 * Counts handled entries and shows the count with the latest path on the status line, reading the
 * clock only while the line is watched and redrawing only when it is due.
 */
#include "lib/walk_progress.h"

#include "lib/listing.h"
#include "platform/process/process.h"

std::string WalkProgressText(uint64_t count, const char* done, const std::string& path) {
  return std::string(GroupDigits(count)) + " " + done + "  " + path;
}

WalkProgress::WalkProgress(dos::ProgressLine& line, double (*clock)(), const char* done)
    : line_(line), clock_(clock), done_(done) {}

void WalkProgress::Count(const char* path) {
  count_ += 1;
  if (!line_.Watched()) return;
  double now = clock_();
  if (line_.Due(now)) line_.Show(now, WalkProgressText(count_, done_, path));
}

void WalkProgress::Reading(const char* path) {
  if (!line_.Watched()) return;
  double now = clock_();
  if (line_.Due(now)) line_.Show(now, WalkProgressText(count_, done_, path));
}

DirectoryVisit WalkProgress::Visit() {
  if (!line_.Watched()) return {};
  // The callback holds `this`, so the WalkProgress must outlive the walk; answering true keeps the
  // walk going.
  return [this](const char* path) {
    Reading(path);
    return true;
  };
}

dos::ProgressLine WalkStatusLine() {
  return dos::ProgressLine(dos::ShowStatusLine, dos::ProgressWatched(), dos::SteadySeconds(),
                           dos::ProgressColumns());
}
