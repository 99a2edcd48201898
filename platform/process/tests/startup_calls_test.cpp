// What a run costs beyond its work, counted with strace: REPLIX copying one file against the
// same program's --version, which loads the program, its libraries and the sanitizers' runtime
// and does nothing else. The memory allocator's calls are left out (the sanitizers' allocator
// maps every large block), and so is the execve, whose arguments name no file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "testing/program_run.h"
#include "testing/traced_run.h"

namespace {

using testing_support::TempDir;

struct Trace {
  long calls = 0;
  std::map<std::string, int> paths;  // each absolute path named, with the number of calls
};

Trace Traced(const TempDir& root, const std::vector<std::string>& args) {
  // The zone is named, so that the test sees the same file wherever it runs.
  auto traced = testing_support::RunTraced("replix", args,
                                           {{"TESSARY_DRIVES", "X=" + root.path().string()},
                                            {"TESSARY_CURRENT", "X:\\"},
                                            {"TZ", ":/etc/localtime"}},
                                           "trace=!mmap,munmap,madvise,mprotect,brk");
  EXPECT_EQ(traced.run.code, 0) << traced.run.err;
  Trace trace;
  const std::regex quoted("\"(/[^\"]*)\""), pipe("pipe2\\(\\[(\\d+), (\\d+)\\]");
  const std::regex onDescriptor("^\\d+ +(write|close)\\((\\d+)[,)]");
  const std::regex reading("^\\d+ +(read|pread64)\\(");
  std::set<std::string> probes;
  for (const std::string& line : traced.lines) {
    std::smatch match;
    if (line.find(" execve(") != std::string::npos) continue;
    // The undefined-behaviour checks probe memory through a pipe of their own.
    if (std::regex_search(line, match, pipe)) {
      probes.insert({match[1], match[2]});
      continue;
    }
    if (std::regex_search(line, match, onDescriptor) && probes.contains(match[2])) {
      if (match[1] == "close") probes.erase(match[2]);
      continue;
    }
    ++trace.calls;
    // What a read returns is data, not a path, however it begins.
    if (std::regex_search(line, reading)) continue;
    for (std::sregex_iterator at(line.begin(), line.end(), quoted), end; at != end; ++at)
      ++trace.paths[(*at)[1]];
  }
  return trace;
}

// Whether `path` is the drive's root, below it or above it: the drive's own paths.
bool OnTheDrive(const std::string& path, const std::string& root) {
  return (path + "/").starts_with(root + "/") || (root + "/").starts_with(path + "/");
}

TEST(StartupCalls, OneFileCopyReadsOnlyTheZoneBeyondItsDrive) {
  TempDir root;
  root.WriteFile("src/a.dat", std::string(4096, 'x'));
  // Quiet, as a user's tree is: a directory changed in the last tenth of a second is read
  // afresh at each use.
  usleep(150000);
  Trace start = Traced(root, {"--version"});
  Trace copy = Traced(root, {"X:\\SRC\\A.DAT", "X:\\DST\\", "/CREATE", "/NOLIST", "/NOVERIFY"});

  std::map<std::string, int> beyond;
  for (const auto& [path, calls] : copy.paths) {
    auto before = start.paths.find(path);
    int more = calls - (before == start.paths.end() ? 0 : before->second);
    if (more > 0 && !OnTheDrive(path, root.path().string())) beyond[path] = more;
  }
  // No code page, locale or drive file is read; the zone's file once.
  EXPECT_EQ(beyond, (std::map<std::string, int>{{"/etc/localtime", 1}}));

  long work = copy.calls - start.calls;
  RecordProperty("calls_beyond_start", std::to_string(work));
  // The drive's root is opened without resolving its path one component at a time, and the
  // source directory is looked at once: 49 calls here, 56 before.
  EXPECT_LE(work, 52);
}

}  // namespace
