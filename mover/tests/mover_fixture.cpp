/*
 * Supports the tests by running the built program on a prepared drive, reading a tree back as a
 * map from path to content, and starting the platform inside the test process.
 */
#include "mover/tests/mover_fixture.h"

#include <gtest/gtest.h>

#include "platform/process/process.h"

namespace mover_testing {

RunResult RunReloka(const TestDrive& drive, const std::vector<std::string>& args,
                    std::map<std::string, std::string> env) {
  // insert leaves a key that is already there, so drives or a current directory set by the test
  // win over these defaults.
  env.insert({"TESSARY_DRIVES", drive.DrivesEntry()});
  env.insert({"TESSARY_CURRENT", std::string(1, drive.letter()) + ":\\"});
  return testing_support::RunProgram(testing_support::ProgramPath("reloka"), args, env);
}

std::map<std::string, std::string> Snapshot(const TestDrive& drive, const std::string& dir) {
  std::map<std::string, std::string> tree;
  for (const std::string& name : drive.List(dir)) {
    std::string path = dir.empty() ? name : dir + "\\" + name;
    if (name.back() != '\\') {
      tree[name] = drive.ReadFile(path);
      continue;
    }
    tree[name] = "";
    path.pop_back();
    for (const auto& [below, content] : Snapshot(drive, path)) tree[name + below] = content;
  }
  return tree;
}

void MakeLongNameDirectory(const TestDrive& drive, const std::string& path) {
  RunResult made =
      testing_support::RunTool("mmd", {"-i", drive.HostPath(), path},
                               {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", "/dev/null"}});
  ASSERT_EQ(made.code, 0) << made.err;
}

void StartPlatformWith(const dos::PlatformSettings& settings) {
  ASSERT_EQ(dos::StartPlatform(settings), 0);
}

}  // namespace mover_testing
