#pragma once

// A real terminal for end-to-end tests: a detached tmux server of its own (one socket per
// session) running one shell command in a window of a given size.

#include <string>
#include <vector>

namespace guida {

/// True when tmux can be run.
bool TmuxAvailable();

class TmuxSession {
 public:
  /// Starts `command` under /bin/sh in a `cols` x `rows` window, with a UTF-8 locale.
  TmuxSession(const std::string& command, int cols = 80, int rows = 25);
  /// Kills the session's server.
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  /// Sends keys as tmux names them ("PageDown", "Escape", "F1", or text with -l).
  void Keys(const std::vector<std::string>& keys);
  /// Changes the window's size.
  void Resize(int cols, int rows);
  /// Sends `text` literally.
  void Type(const std::string& text);
  /// Sends `bytes` as they stand, all at once, as a terminal sends the sequence of one key.
  void Bytes(const std::string& bytes);
  /// The window's rows as text (UTF-8), trailing blanks removed.
  std::vector<std::string> Screen() const;
  /// The cursor as "column,row" counted from 0.
  std::string Cursor() const;
  /// Waits up to thirty seconds (the sanitized viewer is slow on a loaded machine) until row
  /// `row` (from 1) reads `text`; returns whether it did.
  bool WaitForRow(int row, const std::string& text) const;
  /// Waits up to thirty seconds until some row contains `text`.
  bool WaitForText(const std::string& text) const;

 private:
  std::string Run(const std::string& arguments) const;
  std::string socket_;
};

}  // namespace guida
