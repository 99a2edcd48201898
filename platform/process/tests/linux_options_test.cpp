// --help and --version on every program: the usage text that the DOS request writes to the
// error stream comes on the standard output instead, and both end with exit code 0.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/program_run.h"

namespace {

using testing_support::ProgramPath;
using testing_support::RunProgram;
using testing_support::RunResult;

struct Program {
  std::string name;
  std::vector<std::string> usageArgs;  // a DOS command line that writes the usage text
  std::string usageStart;
};

const std::vector<Program> kPrograms = {
    {"replix", {"/?"}, "Usage:\tREPLIX "},     {"reloka", {"/?"}, "Usage:\tRELOKA "},
    {"flago", {"+R", "/?"}, "Usage:\tFLAGO "}, {"zapf", {"/?"}, "Usage:\tZAPF "},
    {"pruna", {"/?"}, "Usage:\tPRUNA "},       {"lista", {"/?"}, "Usage:\tLISTA "},
    {"guida", {}, "Usage:  GUIDA "},           {"tessary-install", {}, "Usage:  TESSARY-INSTALL\n"},
    {"mkhelp", {}, "Usage:  mkhelp "},         {"mkfatimg", {}, "usage: mkfatimg "},
};

TEST(LinuxOptionsTest, HelpWritesTheUsageToStandardOutput) {
  for (const Program& program : kPrograms) {
    // A drive table that would stop every program: --help is answered before it is read.
    RunResult help =
        RunProgram(ProgramPath(program.name), {"--help"}, {{"TESSARY_DRIVES", "C=/nonexistent"}});
    EXPECT_EQ(help.code, 0) << program.name;
    EXPECT_EQ(help.err, "") << program.name;
    EXPECT_EQ(help.out.rfind(program.usageStart, 0), 0u) << program.name << ": " << help.out;
    if (program.name == "tessary-install") continue;  // without --help it starts installing
    RunResult dos = RunProgram(ProgramPath(program.name), program.usageArgs);
    EXPECT_EQ(help.out, dos.err) << program.name;
  }
}

TEST(LinuxOptionsTest, VersionIsOneLine) {
  for (const Program& program : kPrograms) {
    RunResult version = RunProgram(ProgramPath(program.name), {"--version"});
    EXPECT_EQ(version.out, program.name + " V2.0 Jan 11 1993 (Tessary " TESSARY_VERSION ")\n");
    EXPECT_EQ(version.err, "") << program.name;
    EXPECT_EQ(version.code, 0) << program.name;
  }
}

}  // namespace
