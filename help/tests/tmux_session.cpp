/*
 * Drives a program in a tmux window for tests: keys and text go in, rows and the cursor position
 * come back as plain text. Input, resizes and reads each become a tmux command line that Run hands
 * to a shell through Output, addressed to the session's own socket. The constructor starts the
 * server and the destructor kills it. Since a program reacts some time after its input, the two
 * waiting methods take fresh screens until the expected text is there or time runs out.
 */
#include "help/tests/tmux_session.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace guida {

namespace {

// Wraps text in single quotes for the shell. A quote inside closes them, adds an escaped quote and
// opens them again, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed");
  std::string output;
  std::array<char, 4096> buffer;
  for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    output.append(buffer.data(), n);
  pclose(pipe);
  return output;
}

template <typename Condition>
bool Poll(Condition condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  // One last check, so that a condition that came true during the final sleep still counts.
  return condition();
}

}  // namespace

bool TmuxAvailable() {
  return std::system("tmux -V >/dev/null 2>&1") == 0;
}

TmuxSession::TmuxSession(const std::string& command, int cols, int rows) {
  static int count = 0;
  socket_ = "guida-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
  // The command is quoted twice because two shells each strip one layer, the one popen starts and
  // the one tmux starts, before /bin/sh gets it.
  Run("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
      " -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 " + Quoted("exec /bin/sh -c " + Quoted(command)));
}

TmuxSession::~TmuxSession() {
  Run("kill-server");
}

std::string TmuxSession::Run(const std::string& arguments) const {
  return Output("LC_ALL=C.UTF-8 tmux -f /dev/null -L " + socket_ + " " + arguments +
                " 2>/dev/null");
}

void TmuxSession::Keys(const std::vector<std::string>& keys) {
  std::string names;
  for (const std::string& key : keys) names += " " + key;
  Run("send-keys" + names);
}

void TmuxSession::Resize(int cols, int rows) {
  Run("resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

void TmuxSession::Type(const std::string& text) {
  Run("send-keys -l " + Quoted(text));
}

void TmuxSession::Bytes(const std::string& bytes) {
  std::string hex;
  char byte[4];
  for (unsigned char c : bytes) {
    std::snprintf(byte, sizeof byte, " %02x", c);
    hex += byte;
  }
  Run("send-keys -H" + hex);
}

std::vector<std::string> TmuxSession::Screen() const {
  std::istringstream in(Run("capture-pane -p"));
  std::vector<std::string> rows;
  for (std::string row; std::getline(in, row);) {
    // For a blank row the search gives npos, and npos + 1 is 0, so the whole row is erased.
    rows.push_back(row.erase(row.find_last_not_of(' ') + 1));
  }
  return rows;
}

std::string TmuxSession::Cursor() const {
  std::string cursor = Run("display-message -p '#{cursor_x},#{cursor_y}'");
  return cursor.erase(cursor.find_last_not_of("\n") + 1);
}

bool TmuxSession::WaitForRow(int row, const std::string& text) const {
  return Poll([&] {
    std::vector<std::string> rows = Screen();
    return static_cast<int>(rows.size()) >= row && rows[row - 1] == text;
  });
}

bool TmuxSession::WaitForText(const std::string& text) const {
  return Poll([&] {
    for (const std::string& row : Screen()) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  });
}

}  // namespace guida
