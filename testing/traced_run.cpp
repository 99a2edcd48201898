#include "testing/traced_run.h"

#include <fstream>
#include <map>

namespace testing_support {

namespace {

// The pid that begins a line of the log.
std::string PidOf(const std::string& line) {
  return line.substr(0, line.find(' '));
}

}  // namespace

TracedRun RunTraced(const std::string& program, const std::vector<std::string>& args,
                    std::map<std::string, std::string> env, const std::string& filter,
                    const std::string& input) {
  TempDir logs;
  std::string log = (logs.path() / "calls.log").string();
  std::vector<std::string> traced = {"-f", "-qq", "-o", log};
  if (!filter.empty()) traced.insert(traced.end(), {"-e", filter});
  traced.push_back(ProgramPath(program));
  traced.insert(traced.end(), args.begin(), args.end());
  env.emplace("ASAN_OPTIONS", "detect_leaks=0");
  TracedRun result;
  result.run = RunProgram("/usr/bin/strace", traced, env, input);
  std::ifstream in(log);
  // A call of one thread that another's interrupts is logged in two parts: they are joined
  // into one line, as a call of a single thread is logged.
  static const std::string kUnfinished = " <unfinished ...>";
  std::map<std::string, std::string> unfinished;  // by pid
  for (std::string line; std::getline(in, line);) {
    if (line.find("+++ exited") != std::string::npos) continue;
    if (line.size() > kUnfinished.size() &&
        line.compare(line.size() - kUnfinished.size(), kUnfinished.size(), kUnfinished) == 0) {
      unfinished[PidOf(line)] = line.substr(0, line.size() - kUnfinished.size());
      continue;
    }
    size_t resumed = line.find(" resumed>");
    auto begun = unfinished.find(PidOf(line));
    if (resumed != std::string::npos && line.find("<... ") != std::string::npos &&
        begun != unfinished.end()) {
      line = begun->second + line.substr(resumed + std::string(" resumed>").size());
      unfinished.erase(begun);
    }
    result.lines.push_back(line);
  }
  return result;
}

}  // namespace testing_support
