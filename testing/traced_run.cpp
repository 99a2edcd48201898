#include "testing/traced_run.h"

#include <fstream>

namespace testing_support {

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
  for (std::string line; std::getline(in, line);)
    if (line.find("+++ exited") == std::string::npos) result.lines.push_back(line);
  return result;
}

}  // namespace testing_support
