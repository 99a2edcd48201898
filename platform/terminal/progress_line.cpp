/*
 * Checks whether a person is watching, then throttles and trims a status text before handing it to
 * the caller's output function. Show asks Due first; a draw records its time and sets the flag by
 * which Clear, also run by the destructor, knows there is a line to erase. Times passed in must
 * come from the same clock as the start time.
 */
#include "platform/terminal/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <utility>

#include "platform/services/shown_text.h"

namespace dos {

bool ProgressWatched() {
  // Input from elsewhere (answers piped in, a job started with no terminal) is a batch run.
  if (!isatty(STDERR_FILENO) || !isatty(STDIN_FILENO)) return false;
  pid_t foreground = tcgetpgrp(STDERR_FILENO);
  // With no controlling terminal tcgetpgrp gives -1, which counts as unwatched.
  return foreground >= 0 && foreground == getpgrp();
}

int ProgressColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ProgressLine::ProgressLine(StatusOutput out, bool watched, double start, int columns)
    : out_(std::move(out)), watched_(watched), start_(start), columns_(columns) {}

ProgressLine::~ProgressLine() {
  Clear();
}

bool ProgressLine::Due(double now) const {
  // A little slack, so that times read in tenths are not refused for a rounding.
  constexpr double kSlack = 1e-6;
  // A negative last_ means nothing was drawn yet, so the first draw waits for kDelay alone.
  return watched_ && now - start_ >= kDelay - kSlack &&
         (last_ < 0 || now - last_ >= kInterval - kSlack);
}

void ProgressLine::Show(double now, const std::string& text) {
  if (!Due(now)) return;
  std::string shown = ShownText(text);
  // 80 columns leave room for 79 bytes, one per code page character.
  size_t room = columns_ > 1 ? static_cast<size_t>(columns_ - 1) : 0;
  if (shown.size() > room) shown.resize(room);
  out_(shown);
  last_ = now;
  drawn_ = true;
}

void ProgressLine::Clear() {
  if (!drawn_) return;
  out_("");
  // last_ stays, so a Show right after still waits out kInterval.
  drawn_ = false;
}

std::string ShortBytes(uint64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  // 1572864 bytes start as 1536 KiB and become 1.5 MiB; TiB is the last unit.
  for (; value >= 1024 && unit < 3; ++unit) value /= 1024;
  char text[32];
  std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
  return text;
}

std::string ShortDuration(double seconds) {
  // Rounding comes before the split, so 59.6 shows as 1:00, not 0:60.
  long whole = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace dos
