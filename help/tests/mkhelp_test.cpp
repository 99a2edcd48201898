// MKHELP as a program, and the suite's own help file that the build makes with it.

#include <gtest/gtest.h>

#include "help/help_compiler.h"
#include "help/topic_record.h"
#include "testing/program_run.h"

namespace guida {
namespace {

using testing_support::ProgramPath;
using testing_support::ReadHostFile;
using testing_support::RunProgram;
using testing_support::TempDir;

// Runs the built program and compares its file byte for byte with what CompileHelpSource gives in
// this process for the same source, so the program may add or change nothing.
TEST(MkhelpProgram, CompilesASourceIntoAHelpFile) {
  TempDir dir;
  std::string source = "Intro\n.topic ONE\nfirst line\n";
  std::filesystem::path input = dir.WriteFile("help.hls", source);
  std::filesystem::path output = dir.path() / "HELP.HLP";
  testing_support::RunResult run = RunProgram(ProgramPath("mkhelp"), {input, output});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  std::string expected;
  CompileError error;
  ASSERT_TRUE(CompileHelpSource(source, expected, error));
  EXPECT_EQ(ReadHostFile(output), expected);
}

TEST(MkhelpProgram, RefusesABadSourceWithItsLineAndExitCode4) {
  TempDir dir;
  std::filesystem::path input =
      dir.WriteFile("bad.hls", "Intro\n.topic A_NAME_OF_22_CHARACTERS\nx\n");
  std::filesystem::path output = dir.path() / "BAD.HLP";
  testing_support::RunResult run = RunProgram(ProgramPath("mkhelp"), {input, output});
  EXPECT_EQ(run.code, 4);
  EXPECT_EQ(run.err, "mkhelp: " + input.string() + ":2: topic name longer than 21 characters\n");
  // A refused source leaves no output file behind.
  EXPECT_FALSE(std::filesystem::exists(output));

  // A source that cannot be read is reported without a line number, and a missing output argument
  // ends with exit code 4 as well.
  testing_support::RunResult missing =
      RunProgram(ProgramPath("mkhelp"), {(dir.path() / "none.hls").string(), output});
  EXPECT_EQ(missing.code, 4);
  EXPECT_EQ(missing.err, "mkhelp: cannot read " + (dir.path() / "none.hls").string() + "\n");
  EXPECT_EQ(RunProgram(ProgramPath("mkhelp"), {input}).code, 4);
}

TEST(SuiteHelpFile, HasATopicForEveryProgramAndTheSharedRules) {
  std::string file = ReadHostFile(ProgramPath("TESSARY.HLP"));
  ASSERT_GT(file.size(), 4u);
  auto bytes = reinterpret_cast<const uint8_t*>(file.data());
  int count = static_cast<int16_t>(bytes[0] | bytes[1] << 8);
  int first = static_cast<int16_t>(bytes[2] | bytes[3] << 8);
  std::vector<std::string> names;
  // The limit on names ends the loop after 101 steps if the links form a circle, so a bad file
  // fails the comparison below instead of hanging the test.
  for (int t = first; t >= 0 && names.size() <= 100;) {
    TopicRecord topic = DecodeTopicRecord(bytes + 4 + 32 * t);
    names.push_back(topic.name);
    t = topic.next;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"TESSARY", "REPLIX", "RELOKA", "FLAGO", "ZAPF",
                                             "PRUNA", "LISTA", "GUIDA", "INSTALL", "MKHELP",
                                             "MKFATIMG", "FILESPECS", "MODIFIERS", "DATES",
                                             "EXITCODES", "DRIVES", "NAMES"}));
  // The names listed are all different, so an equal count means that every record is reached
  // through the links and none is left off the list.
  EXPECT_EQ(static_cast<int>(names.size()), count);
  std::string text = file.substr(4 + 32 * count);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // Goes through the text one CR LF at a time; each line may have at most 79 characters, its line
  // end not counted.
  for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
  }
}

}  // namespace
}  // namespace guida
