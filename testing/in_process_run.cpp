/*
 * Runs a callable with handles 1 and 2 replaced, one by a scratch file and the other by a socket
 * end, and gathers what it wrote. The console text is queued and its end marked before the body
 * starts, so reads from handle 2 meet the text and then end of file. The handles are put back
 * before either capture is read.
 */
#include "testing/in_process_run.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "platform/process/process.h"

namespace testing_support {

namespace {

// Moves `replacement` onto `fd` until the object goes, then puts the old one back.
class Redirect {
 public:
  Redirect(int fd, int replacement) : fd_(fd), saved_(dup(fd)) {
    if (saved_ < 0 || dup2(replacement, fd) < 0) throw std::runtime_error("redirect failed");
  }
  ~Redirect() {
    dup2(saved_, fd_);
    close(saved_);
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  int fd_;
  int saved_;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

}  // namespace

RunResult RunInProcess(const std::function<int()>& body, const std::string& console) {
  TempDir scratch;
  std::string outPath = (scratch.path() / "out").string();
  int out = open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  int pair[2];
  if (out < 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
    throw std::runtime_error("in-process run: no capture");
  if (write(pair[1], console.data(), console.size()) != static_cast<ssize_t>(console.size()))
    throw std::runtime_error("in-process run: console not written");
  shutdown(pair[1], SHUT_WR);
  RunResult result;
  {
    // Text the test had buffered earlier goes to the real output here; otherwise it would land in
    // the capture.
    std::fflush(nullptr);
    Redirect toFile(STDOUT_FILENO, out);
    Redirect toConsole(STDERR_FILENO, pair[0]);
    try {
      result.code = body();
    } catch (const dos::ProgramExit& exit) {
      result.code = exit.code;
    }
    // This must come before the redirects end with the block, or buffered output would miss the
    // file.
    std::fflush(nullptr);
  }
  // The last copy of this end must go, or ReadAll would never see end of file.
  close(pair[0]);
  result.err = ReadAll(pair[1]);
  close(pair[1]);
  close(out);
  result.out = ReadHostFile(outPath);
  return result;
}

}  // namespace testing_support
