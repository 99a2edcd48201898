#pragma once

// A status line for a person who watches long work: one line on the standard error stream,
// drawn over itself and erased when the work ends. It appears only on a terminal that the
// program has in the foreground, and only once the work has run for a second, so a pipe, a
// file, a background job and a short run never see it; the standard output never changes.
// Time is passed in, so that tests drive it.

#include <cstdint>
#include <functional>
#include <string>

namespace dos {

/// True when standard input and standard error are a terminal whose foreground job is this
/// program: a person watches it. Answers piped in, a pipe or a file for the messages, and a
/// background job all say that nobody does.
bool ProgressWatched();

/// The width of the terminal on standard error in columns, or 80 when it cannot be known.
int ProgressColumns();

/// Seconds of a clock that only goes forward.
double SteadySeconds();

/// Where the line goes: its text, or "" to erase it. The programs' is ShowStatusLine
/// (process.h), which the next write to the standard streams erases first.
using StatusOutput = std::function<void(const std::string& text)>;

class ProgressLine {
 public:
  /// A line on `out` that is drawn only when `watched`, from `kDelay` seconds after `start`
  /// on, at most every `kInterval` seconds, and cut to fit `columns` - 1 characters.
  ProgressLine(StatusOutput out, bool watched, double start, int columns);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  /// True when the line is ever drawn: someone watches.
  bool Watched() const { return watched_; }
  /// True when a line shown at `now` would be drawn, so that its text need only be built then.
  bool Due(double now) const;
  /// Draws `text` (code page; control characters are shown as placeholders) over the line
  /// when Due(now).
  void Show(double now, const std::string& text);
  /// Erases the line if it is drawn: before anything else is written, and at the end.
  void Clear();

  static constexpr double kDelay = 1.0;
  static constexpr double kInterval = 0.1;

 private:
  StatusOutput out_;
  bool watched_;
  double start_;
  double last_ = -1;
  int columns_;
  bool drawn_ = false;
};

/// "1.5 MiB", "300 KiB", "12 bytes": a byte count for the line, short.
std::string ShortBytes(uint64_t bytes);

/// "0:42", "1:02:03": seconds as the line shows a time.
std::string ShortDuration(double seconds);

}  // namespace dos
