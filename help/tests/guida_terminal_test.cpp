// GUIDA run in a real terminal (tmux, 80 x 25): what the user sees and what the keys do.

#include <gtest/gtest.h>

#include "help/help_compiler.h"
#include "help/tests/tmux_session.h"
#include "help/tests/viewer_fixture.h"
#include "testing/program_run.h"

namespace guida {
namespace {

using testing_support::ProgramPath;
using testing_support::RunProgram;
using testing_support::TempDir;

const std::string kPagerBar =
    " F1 for Topic List    ESC or Q to Exit          Home  End  PgUp  PgDn  \u2191  \u2193";
const std::string kQuitBar =
    " ESC to Quit Topics    ENTER to Select Topic    Del BkSpc Home End \u2191\u2193\u2190\u2192";
const std::string kClearBar =
    " ESC to Clear Topic    ENTER to Select Topic    Del BkSpc Home End \u2191\u2193\u2190\u2192";
const std::string kShellPrompt = "C:\\WORK> ";

class GuidaTerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    std::string source = NumberedLines(60) + ".topic ALPHA\nalpha text\n" +
                         NumberedLines(30, "alpha ") + ".topic BETA\nbeta text\n" +
                         NumberedLines(30, "beta ");
    std::string file;
    CompileError error;
    ASSERT_TRUE(CompileHelpSource(source, file, error));
    dir.WriteFile("HELP.HLP", file);
  }

  // A shell that prints a line and a prompt, waits for Enter (no echo), runs GUIDA, waits for
  // Enter again and prints GUIDA's exit code.
  std::unique_ptr<TmuxSession> Start(const std::string& arguments) {
    std::string command = "stty -echo; printf 'before GUIDA\\n" + std::string("C:\\\\WORK> ") +
                          "'; read x; TERM=screen TESSARY_DRIVES=C=" + dir.path().string() + " " +
                          ProgramPath("guida") + " " + arguments +
                          "; rc=$?; read y; echo rc=$rc; sleep 60";
    auto session = std::make_unique<TmuxSession>(command);
    EXPECT_TRUE(session->WaitForText("C:\\WORK>"));
    shell = session->Screen();
    shellCursor = session->Cursor();
    session->Keys({"Enter"});
    return session;
  }

  // After leaving: the shell's screen and cursor as they were, then the exit code.
  void ExpectShellBack(TmuxSession& session, const std::string& code = "0") {
    EXPECT_TRUE(session.WaitForRow(1, "before GUIDA"));
    EXPECT_EQ(session.Screen(), shell);
    EXPECT_EQ(session.Cursor(), shellCursor);
    session.Keys({"Enter"});
    EXPECT_TRUE(session.WaitForText("rc=" + code));
  }

  TempDir dir;
  std::vector<std::string> shell;
  std::string shellCursor;
};

TEST_F(GuidaTerminalTest, PagesThroughTheTextAndPutsTheShellBack) {
  auto session = Start("help.hlp");
  ASSERT_TRUE(session->WaitForRow(25, kPagerBar));
  EXPECT_EQ(session->Screen()[0], "line 1");
  EXPECT_EQ(session->Screen()[23], "line 24");
  struct Step {
    std::string key;
    std::string top;
  };
  for (const Step& step : std::vector<Step>{{"PageDown", "line 24"},
                                            {"PageDown", "line 47"},
                                            {"PageUp", "line 24"},
                                            {"End", "beta 7"},
                                            {"Home", "line 1"},
                                            {"Down", "line 2"},
                                            {"Enter", "line 3"},
                                            {"Up", "line 2"}}) {
    session->Keys({step.key});
    EXPECT_TRUE(session->WaitForRow(1, step.top)) << step.key;
  }
  session->Keys({"End"});
  EXPECT_TRUE(session->WaitForRow(24, "beta 30"));
  EXPECT_EQ(session->Screen()[24], kPagerBar);
  session->Keys({"Escape"});
  ExpectShellBack(*session);
}

TEST_F(GuidaTerminalTest, ACommandNameOpensAtItsTopic) {
  auto session = Start("help.hlp be");
  ASSERT_TRUE(session->WaitForRow(1, "beta text"));
  EXPECT_EQ(session->Screen()[24], kPagerBar);
  session->Type("q");
  ExpectShellBack(*session);
}

TEST_F(GuidaTerminalTest, AnUnknownCommandNameOpensTheTopicListWithTypeAhead) {
  auto session = Start("help.hlp gamma");
  ASSERT_TRUE(session->WaitForRow(25, kQuitBar));
  std::vector<std::string> list = session->Screen();
  EXPECT_EQ(list[0], "line 1");
  EXPECT_EQ(list[20], "Topics:");
  EXPECT_EQ(list[21], "ALPHA               BETA");
  EXPECT_EQ(list[23], "Which topic do you wish to see?");
  session->Type("b");
  ASSERT_TRUE(session->WaitForRow(1, "beta text"));
  EXPECT_EQ(session->Screen()[23], "Which topic do you wish to see?  b");
  EXPECT_EQ(session->Screen()[24], kClearBar);
  session->Keys({"BSpace"});
  ASSERT_TRUE(session->WaitForRow(1, "line 1"));
  EXPECT_TRUE(session->WaitForRow(25, kQuitBar));
  EXPECT_EQ(session->Screen()[23], "Which topic do you wish to see?");
  session->Type("b");
  ASSERT_TRUE(session->WaitForRow(1, "beta text"));
  session->Keys({"Escape"});
  ASSERT_TRUE(session->WaitForRow(1, "line 1"));
  EXPECT_TRUE(session->WaitForRow(25, kQuitBar));
  session->Keys({"Down", "Down", "Up"});
  EXPECT_TRUE(session->WaitForRow(1, "alpha text"));
  session->Keys({"Enter"});
  ASSERT_TRUE(session->WaitForRow(25, kPagerBar));
  EXPECT_EQ(session->Screen()[0], "alpha text");
  session->Keys({"F1"});
  ASSERT_TRUE(session->WaitForRow(21, "Topics:"));
  session->Keys({"Escape"});
  ASSERT_TRUE(session->WaitForRow(25, kPagerBar));
  EXPECT_EQ(session->Screen()[0], "alpha text");
  session->Keys({"Escape"});
  ExpectShellBack(*session);
}

TEST_F(GuidaTerminalTest, AResizeLaysThePageOutAgainAndCtrlCIsAnOrdinaryKey) {
  auto session = Start("help.hlp");
  ASSERT_TRUE(session->WaitForRow(25, kPagerBar));
  session->Keys({"Down"});
  ASSERT_TRUE(session->WaitForRow(1, "line 2"));
  session->Resize(100, 30);
  ASSERT_TRUE(session->WaitForRow(30, kPagerBar));
  EXPECT_EQ(session->Screen()[0], "line 2");
  EXPECT_EQ(session->Screen()[28], "line 30");
  session->Keys({"C-c"});
  session->Keys({"PageDown"});
  EXPECT_TRUE(session->WaitForRow(1, "line 30"));
  session->Resize(80, 25);
  ASSERT_TRUE(session->WaitForRow(25, kPagerBar));
  session->Keys({"Escape"});
  ExpectShellBack(*session);
}

TEST_F(GuidaTerminalTest, AMissingHelpFileIsReportedOnTheShellScreen) {
  auto session = Start("nothere.hlp");
  EXPECT_TRUE(session->WaitForText("GUIDA is not properly installed."));
  std::vector<std::string> screen = session->Screen();
  EXPECT_EQ(screen[1], kShellPrompt + "GUIDA: Can't read GUIDA file nothere.hlp");
  EXPECT_EQ(screen[2], "nothere.hlp: No such file or directory");
  session->Keys({"Enter"});
  EXPECT_TRUE(session->WaitForText("rc=4"));
}

TEST(GuidaProgram, WithoutATerminalOrWithWrongArgumentsItEndsWithExitCode4) {
  testing_support::RunResult noTerminal = RunProgram(ProgramPath("guida"), {"HELP.HLP"});
  EXPECT_EQ(noTerminal.code, 4);
  EXPECT_EQ(noTerminal.err, "GUIDA: Standard input and output must be a terminal\n");
  EXPECT_EQ(noTerminal.out, "");
  testing_support::RunResult usage = RunProgram(ProgramPath("guida"), {});
  EXPECT_EQ(usage.code, 4);
  EXPECT_EQ(usage.err.substr(0, 38), "Usage:  GUIDA filename [command_name]\n");
  EXPECT_EQ(usage.out, "");
}

}  // namespace
}  // namespace guida
