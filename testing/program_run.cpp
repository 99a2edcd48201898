#include "testing/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testing_support {

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so the template is a string of its own and path_ is set
  // from it afterwards.
  std::string templ = (std::filesystem::temp_directory_path() / "tessary-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // The overload with an error code reports a failed removal there instead of throwing out of the
  // destructor, which would end the test process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::WriteFile(const std::string& relative,
                                         const std::string& content) const {
  std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  // The unnamed stream is closed at the end of this statement, so the content is written out
  // before the path is returned.
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

std::filesystem::path TempDir::MakeDir(const std::string& relative) const {
  std::filesystem::path dir = path_ / relative;
  std::filesystem::create_directories(dir);
  return dir;
}

std::string ProgramPath(const std::string& name) {
  return std::string(TESSARY_BIN_DIR) + "/" + name;
}

namespace {

std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& env) {
  std::vector<std::string> result;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (entry.rfind("TESSARY_", 0) == 0 || entry.rfind("COMSPEC=", 0) == 0) continue;
    if (entry.rfind("XDG_CONFIG_HOME=", 0) == 0) continue;
    // A variable that `env` gives is given once, with its value.
    if (env.count(entry.substr(0, entry.find('=')))) continue;
    result.push_back(entry);
  }
  // The user's own drive file stays out of the tests.
  if (!env.count("XDG_CONFIG_HOME")) result.push_back("XDG_CONFIG_HOME=/nonexistent/tessary-test");
  for (const auto& [name, value] : env) result.push_back(name + "=" + value);
  return result;
}

// Feeds `input` and drains both output pipes together, so that no pipe fills up and blocks.
// A program may end before it has read all of its input: the write then fails with EPIPE
// (SIGPIPE is ignored by the test process and set back to its default in the child).
void Pump(int inFd, const std::string& input, int outFd, int errFd, RunResult& result) {
  size_t written = 0;
  // Empty input is closed at once so that the child sees its end. From here on -1 marks a
  // descriptor as closed and keeps it out of the poll set.
  if (input.empty()) close(inFd), inFd = -1;
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    // A signal can interrupt poll, and the set is then built again.
    if (poll(fds, n, -1) < 0) continue;
    for (int i = 0; i < n; ++i) {
      // A hang-up without data also sets revents; the read below then returns 0, and that stream
      // is closed.
      if (!fds[i].revents) continue;
      if (fds[i].fd == inFd) {
        ssize_t w = write(inFd, input.data() + written, input.size() - written);
        if (w > 0) written += w;
        if (w < 0 || written == input.size()) close(inFd), inFd = -1;
        continue;
      }
      char buffer[65536];
      ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      std::string& target = fds[i].fd == outFd ? result.out : result.err;
      if (r > 0) {
        target.append(buffer, r);
        continue;
      }
      close(fds[i].fd);
      (fds[i].fd == outFd ? outFd : errFd) = -1;
    }
  }
  // The child may end both outputs without taking all its input; what is left is dropped.
  if (inFd >= 0) close(inFd);
}

}  // namespace

namespace {

// Runs the program with `errPipe` as its standard error: [0] the test's end, [1] the child's.
RunResult RunWithStandardError(const std::string& program, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env,
                               const std::string& input, int errPipe[2],
                               const std::string* console) {
  int inPipe[2], outPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  std::vector<std::string> envStrings = ChildEnvironment(env);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  // posix_spawn, not fork: a fork copies the page tables of the whole test process, which costs
  // tens of milliseconds a run once it holds large images (and ASan's quarantine).
  static const bool pipeSignalIgnored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  if (!pipeSignalIgnored) throw std::runtime_error("SIGPIPE could not be ignored");
  posix_spawnattr_t attributes;
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  if (posix_spawnattr_init(&attributes) ||
      posix_spawnattr_setsigdefault(&attributes, &pipeSignal) ||
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF))
    throw std::runtime_error("posix_spawnattr failed");
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) ||
      posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0) ||
      posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1) ||
      posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2))
    throw std::runtime_error("posix_spawn_file_actions failed");
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    close(inPipe[1]), close(outPipe[0]), close(errPipe[0]);
    RunResult result;
    result.code = 127;  // as a shell reports a program it cannot run
    return result;
  }
  if (console) {
    // Small answers fit the socket's buffer whole; the end of them is the console's end.
    if (!console->empty() && write(errPipe[0], console->data(), console->size()) < 0)
      throw std::runtime_error("console write failed");
    shutdown(errPipe[0], SHUT_WR);
  }
  RunResult result;
  Pump(inPipe[1], input, outPipe[0], errPipe[0], result);
  int status = 0;
  waitpid(pid, &status, 0);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, const std::string& input) {
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC)) throw std::runtime_error("pipe failed");
  return RunWithStandardError(program, args, env, input, errPipe, nullptr);
}

RunResult RunProgramWithConsole(const std::string& program, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env,
                                const std::string& console, const std::string& input) {
  // Handle 2 must be read and written by the child, which a one-way pipe does not allow.
  int errSocket[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, errSocket))
    throw std::runtime_error("socketpair failed");
  return RunWithStandardError(program, args, env, input, errSocket, &console);
}

std::string ReadHostFile(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty string, just as an empty file does, so a caller
  // that must tell them apart checks beforehand.
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace testing_support
