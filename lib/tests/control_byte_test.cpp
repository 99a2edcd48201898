// Every file tool refuses a filespec or path argument that holds a control byte, before it
// selects anything: the built programs, each control byte in each argument that names files.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/test_drive.h"

namespace {

using testing_support::DriveKind;
using testing_support::RunResult;
using testing_support::TestDrive;

/// Every name below `dir` with its attributes and content, so that any change shows.
std::string Snapshot(const TestDrive& drive, const std::string& dir = "") {
  std::string shown;
  for (const std::string& name : drive.List(dir)) {
    std::string path = dir + name;
    shown += path + " " + std::to_string(drive.Attributes(path));
    if (path.back() == '\\')
      shown += "\n" + Snapshot(drive, path);
    else
      shown += " " + drive.ReadFile(path) + "\n";
  }
  return shown;
}

struct ToolCase {
  const char* program;
  // The arguments, full and in upper case as the tools show them, with `@` where the
  // control byte goes.
  std::vector<std::string> args;
  // What the tool adds to the refused argument before it checks it.
  std::string completion = "";
};

void PrintTo(const ToolCase& tool, std::ostream* out) {
  *out << tool.program;
  for (const std::string& arg : tool.args) *out << " " << arg;
}

class ControlByteTest : public testing::TestWithParam<ToolCase> {};

TEST_P(ControlByteTest, RefusedBeforeAnythingIsSelected) {
  const ToolCase& tool = GetParam();
  TestDrive drive(DriveKind::kHost);
  drive.AddFile("A.TXT", "a", 0x20);
  drive.AddFile("SUB\\B.TXT", "b", 0x20);
  drive.AddDirectory("SUB\\DEEP");
  const std::string before = Snapshot(drive);
  std::map<std::string, std::string> env = drive.Environment();
  env["TESSARY_CURRENT"] = "C:\\";
  std::string bytes;
  for (int c = 1; c < 0x20; ++c) bytes += static_cast<char>(c);
  bytes += '\x7F';
  for (char c : bytes) {
    std::vector<std::string> args = tool.args;
    std::string refused;
    for (std::string& arg : args) {
      size_t at = arg.find('@');
      if (at == std::string::npos) continue;
      refused = arg + tool.completion;
      // 0x7F also stands for a character that the code page lacks; it shows as such.
      refused.replace(at, 1, c == '\x7F' ? "\uFFFD" : "?");
      arg[at] = c;
    }
    RunResult result =
        testing_support::RunProgram(testing_support::ProgramPath(tool.program), args, env, "Y\n");
    std::string context = refused + ", byte " + std::to_string(c);
    EXPECT_EQ(result.code, 4) << context;
    EXPECT_EQ(result.out, "") << context;
    EXPECT_TRUE(result.err.starts_with("Invalid character in filespec: " + refused + "\nUsage:"))
        << context << ": " << result.err;
  }
  EXPECT_EQ(Snapshot(drive), before);
}

INSTANTIATE_TEST_SUITE_P(
    EveryTool, ControlByteTest,
    testing::Values(ToolCase{"zapf", {"C:\\...@"}}, ToolCase{"zapf", {"C:\\@\\...*.*"}},
                    ToolCase{"pruna", {"C:\\...@"}}, ToolCase{"flago", {"+R", "C:\\...@"}},
                    ToolCase{"lista", {"C:\\...@"}}, ToolCase{"lista", {"C:\\SUB@\\"}, "*.*"},
                    ToolCase{"replix", {"C:\\...@", "C:\\SUB\\"}},
                    ToolCase{"replix", {"C:\\A.TXT", "C:\\SUB\\@.TXT"}},
                    ToolCase{"reloka", {"C:\\SUB@", "C:\\NEW"}},
                    ToolCase{"reloka", {"C:\\SUB", "C:\\NEW@"}}));

}  // namespace
