// --help and --version on every program: what the program does, the usage text that the DOS
// request writes to the error stream, how drives are set and the manual page come on the
// standard output, and both end with exit code 0.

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
  std::string purpose;  // the line of its manual page
  bool usesDrives = true;
};

const std::vector<Program> kPrograms = {
    {"replix",
     {"/?"},
     "Usage:\tREPLIX ",
     "copy files, read each copy back, or join files into one"},
    {"reloka", {"/?"}, "Usage:\tRELOKA ", "move directory trees within one drive"},
    {"flago", {"+R", "/?"}, "Usage:\tFLAGO ", "set and clear file attributes"},
    {"zapf", {"/?"}, "Usage:\tZAPF ", "delete files"},
    {"pruna", {"/?"}, "Usage:\tPRUNA ", "remove empty directories"},
    {"lista", {"/?"}, "Usage:\tLISTA ", "list files and directories"},
    {"guida", {}, "Usage:  GUIDA ", "show a help file in a full-screen viewer"},
    {"tessary-install",
     {},
     "Usage:  TESSARY-INSTALL\n",
     "set up the suite and add it to the PATH in AUTOEXEC.BAT"},
    {"mkhelp",
     {},
     "Usage:  mkhelp ",
     "compile a help source into a help file and its manual pages",
     false},
    {"mkfatimg", {}, "usage: mkfatimg ", "make a blank FAT disk image", false},
};

const std::string kDrivesLine =
    "Drives: set in ~/.config/tessary/drives or TESSARY_DRIVES (man 7 tessary).\n";

TEST(LinuxOptionsTest, HelpWritesTheUsageToStandardOutput) {
  for (const Program& program : kPrograms) {
    // A drive table that would stop every program: --help is answered before it is read.
    RunResult help =
        RunProgram(ProgramPath(program.name), {"--help"}, {{"TESSARY_DRIVES", "C=/nonexistent"}});
    EXPECT_EQ(help.code, 0) << program.name;
    EXPECT_EQ(help.err, "") << program.name;
    std::string head = program.name + " - " + program.purpose + "\n\n";
    std::string tail =
        "\n" + (program.usesDrives ? kDrivesLine : "") + "Manual: man " + program.name + "\n";
    ASSERT_EQ(help.out.rfind(head + program.usageStart, 0), 0u) << program.name << ": " << help.out;
    ASSERT_GE(help.out.size(), head.size() + tail.size()) << program.name;
    EXPECT_EQ(help.out.substr(help.out.size() - tail.size()), tail) << program.name;
    if (program.name == "tessary-install") continue;  // without --help it starts installing
    RunResult dos = RunProgram(ProgramPath(program.name), program.usageArgs);
    EXPECT_EQ(help.out, head + dos.err + tail) << program.name;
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
