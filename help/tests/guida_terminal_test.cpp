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

// The pager's bar holds the bytes 0x18 and 0x19 for the arrows; on the terminal they must appear
// as these Unicode characters.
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
    // A skip in SetUp also keeps the test's body from running, so a machine without tmux reports
    // skipped tests and not failed ones.
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    // The text has 122 lines: 60 numbered ones, then 31 for each topic. A last page of 24 rows
    // therefore starts at "beta 7", which is the top that the End steps below expect.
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
  std::unique_ptr<TmuxSession> Start(const std::string& arguments,
                                     const std::string& term = "screen") {
    std::string command = "stty -echo; printf 'before GUIDA\\n" + std::string("C:\\\\WORK> ") +
                          "'; read x; TERM=" + term + " TESSARY_DRIVES=C=" + dir.path().string() +
                          " " + ProgramPath("guida") + " " + arguments +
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
    // Output reaches the terminal with a delay, so the test waits for the shell's first row before
    // it compares the whole screen.
    EXPECT_TRUE(session.WaitForRow(1, "before GUIDA"));
    EXPECT_EQ(session.Screen(), shell);
    EXPECT_EQ(session.Cursor(), shellCursor);
    // This Enter ends the shell's second read. The exit code is printed after the comparison, as
    // its line would otherwise change the screen being compared.
    session.Keys({"Enter"});
    EXPECT_TRUE(session.WaitForText("rc=" + code));
  }

  TempDir dir;
  std::vector<std::string> shell;
  std::string shellCursor;
};

TEST_F(GuidaTerminalTest, PagesThroughTheTextAndPutsTheShellBack) {
  auto session = Start("help.hlp");
  // WaitForRow counts rows from 1, Screen() is indexed from 0: the bar on row 25 is Screen()[24].
  ASSERT_TRUE(session->WaitForRow(25, kPagerBar));
  EXPECT_EQ(session->Screen()[0], "line 1");
  EXPECT_EQ(session->Screen()[23], "line 24");
  struct Step {
    std::string key;
    std::string top;
  };
  // Each step starts from the page that the one before it left. A page step moves 23 lines on 24
  // text rows, from 1 to 24 to 47 and back to 24; Enter scrolls one line just as Down does.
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
  // The other end of the last page: the final line of the text stands on row 24, directly above
  // the bar, with no empty row between them.
  session->Keys({"End"});
  EXPECT_TRUE(session->WaitForRow(24, "beta 30"));
  EXPECT_EQ(session->Screen()[24], kPagerBar);
  session->Keys({"Escape"});
  ExpectShellBack(*session);
}

TEST_F(GuidaTerminalTest, ACommandNameOpensAtItsTopic) {
  // The start of a name in lower case is enough to find BETA.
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
  // One letter is enough to pick BETA and show its text above the list. The bar changes with it,
  // because ESC now clears the choice before it can leave the list.
  session->Type("b");
  ASSERT_TRUE(session->WaitForRow(1, "beta text"));
  EXPECT_EQ(session->Screen()[23], "Which topic do you wish to see?  b");
  EXPECT_EQ(session->Screen()[24], kClearBar);
  // Erasing the only letter takes back the choice: the page from before the typing returns, and so
  // does the bar that offers to quit.
  session->Keys({"BSpace"});
  ASSERT_TRUE(session->WaitForRow(1, "line 1"));
  EXPECT_TRUE(session->WaitForRow(25, kQuitBar));
  EXPECT_EQ(session->Screen()[23], "Which topic do you wish to see?");
  session->Type("b");
  ASSERT_TRUE(session->WaitForRow(1, "beta text"));
  // With a topic chosen, ESC clears it and stays in the list. The later ESC, pressed right after
  // F1 with nothing typed, goes back to the pager.
  session->Keys({"Escape"});
  ASSERT_TRUE(session->WaitForRow(1, "line 1"));
  EXPECT_TRUE(session->WaitForRow(25, kQuitBar));
  session->Keys({"Down", "Down", "Up"});
  EXPECT_TRUE(session->WaitForRow(1, "alpha text"));
  // Enter leaves the list with the chosen topic as the pager's page. Opening the list again and
  // quitting it must then keep that page.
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

// Opened at BETA, the list previews BETA; Esc after typing highlights the first topic and keeps
// the pager's page in the preview, and typing again previews the topic it highlights.
TEST_F(GuidaTerminalTest, ThePreviewShowsTheTopicThatTypingHighlights) {
  auto session = Start("help.hlp beta");
  ASSERT_TRUE(session->WaitForRow(1, "beta text"));
  session->Keys({"F1"});
  ASSERT_TRUE(session->WaitForRow(25, kQuitBar));
  session->Type("b");
  ASSERT_TRUE(session->WaitForRow(25, kClearBar));
  EXPECT_EQ(session->Screen()[0], "beta text");
  session->Keys({"Escape"});
  ASSERT_TRUE(session->WaitForRow(25, kQuitBar));
  EXPECT_EQ(session->Screen()[0], "beta text");
  session->Type("b");
  ASSERT_TRUE(session->WaitForRow(25, kClearBar));
  EXPECT_EQ(session->Screen()[0], "beta text");
  session->Keys({"Enter"});
  ASSERT_TRUE(session->WaitForRow(25, kPagerBar));
  EXPECT_EQ(session->Screen()[0], "beta text");
  session->Type("q");
  ExpectShellBack(*session);
}

// A line longer than the screen is wide takes two rows: the first page still begins with the
// text's first line, and scrolling up and down over the long line loses no line.
TEST_F(GuidaTerminalTest, ALongLineTakesTwoRowsWhenPagingAndScrolling) {
  std::string longLine(100, 'x');
  std::string source = "line 1\n" + longLine + "\n" + NumberedLines(40, "after ");
  std::string file;
  CompileError error;
  ASSERT_TRUE(CompileHelpSource(source, file, error));
  dir.WriteFile("LONG.HLP", file);
  auto session = Start("long.hlp");
  ASSERT_TRUE(session->WaitForRow(25, kPagerBar));
  std::vector<std::string> first = session->Screen();
  EXPECT_EQ(first[0], "line 1");
  EXPECT_EQ(first[1], longLine.substr(0, 80));
  EXPECT_EQ(first[2], longLine.substr(80));
  EXPECT_EQ(first[23], "after 21");
  session->Keys({"Down"});
  ASSERT_TRUE(session->WaitForRow(24, "after 22"));
  EXPECT_EQ(session->Screen()[0], longLine.substr(0, 80));
  // The long line leaves the page whole: its two rows go to the next two lines.
  session->Keys({"Down"});
  ASSERT_TRUE(session->WaitForRow(24, "after 24"));
  EXPECT_EQ(session->Screen()[0], "after 1");
  session->Keys({"Up"});
  ASSERT_TRUE(session->WaitForRow(1, longLine.substr(0, 80)));
  EXPECT_EQ(session->Screen()[1], longLine.substr(80));
  EXPECT_EQ(session->Screen()[2], "after 1");
  session->Keys({"Up"});
  ASSERT_TRUE(session->WaitForRow(1, "line 1"));
  EXPECT_EQ(session->Screen()[1], longLine.substr(0, 80));
  EXPECT_EQ(session->Screen()[3], "after 1");
  EXPECT_EQ(session->Screen()[23], "after 21");
  session->Keys({"PageDown"});
  ASSERT_TRUE(session->WaitForRow(1, "after 21"));
  session->Keys({"PageUp"});
  ASSERT_TRUE(session->WaitForRow(1, "line 1"));
  EXPECT_EQ(session->Screen()[23], "after 21");
  session->Type("q");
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
  // The size goes back to 80 x 25 before leaving, since the shell's screen was recorded at that
  // size.
  session->Resize(80, 25);
  ASSERT_TRUE(session->WaitForRow(25, kPagerBar));
  session->Keys({"Escape"});
  ExpectShellBack(*session);
}

TEST_F(GuidaTerminalTest, AMissingHelpFileIsReportedOnTheShellScreen) {
  auto session = Start("nothere.hlp");
  EXPECT_TRUE(session->WaitForText("GUIDA is not properly installed."));
  std::vector<std::string> screen = session->Screen();
  // The shell does not echo the Enter, so the message starts right behind the prompt. That it
  // stands there at all shows that loading fails before a page is drawn.
  EXPECT_EQ(screen[1], kShellPrompt + "GUIDA: Can't read GUIDA file nothere.hlp");
  EXPECT_EQ(screen[2], "nothere.hlp: No such file or directory");
  session->Keys({"Enter"});
  EXPECT_TRUE(session->WaitForText("rc=4"));
}

// The suite's help file sits beside GUIDA (build/bin, /usr/lib/tessary): typed as a bare name
// it opens from there when no drive holds it, with no drive set up or with drives elsewhere.
TEST_F(GuidaTerminalTest, TheInstalledHelpFileOpensByItsName) {
  for (const std::string& drives :
       std::vector<std::string>{"", "TESSARY_DRIVES=C=" + dir.path().string() + " "}) {
    std::string command = "cd " + dir.path().string() +
                          " && env -u TESSARY_DRIVES XDG_CONFIG_HOME=" + dir.path().string() + " " +
                          drives + ProgramPath("guida") + " TESSARY.HLP; echo rc=$?; sleep 60";
    TmuxSession session(command);
    ASSERT_TRUE(session.WaitForRow(25, kPagerBar)) << drives;
    EXPECT_EQ(session.Screen()[0], "                              T E S S A R Y") << drives;
    session.Keys({"q"});
    EXPECT_TRUE(session.WaitForText("rc=0")) << drives;
  }
}

// tmux's own terminal is "screen": under TERM=screen curses decodes the keys, under TERM=xterm
// Home, End and others come in forms the description does not list.
class GuidaKeysTest : public GuidaTerminalTest, public testing::WithParamInterface<std::string> {};

TEST_P(GuidaKeysTest, CommonFormsOfTheKeysWorkAndUnknownSequencesAreIgnored) {
  auto session = Start("help.hlp", GetParam());
  ASSERT_TRUE(session->WaitForRow(25, kPagerBar));
  struct Step {
    std::string name;
    std::string bytes;  // empty: send the key by its tmux name
    std::string top;
  };
  const Step steps[] = {
      {"End", "", "beta 7"},
      {"Home", "", "line 1"},
      {"PageDown", "", "line 24"},
      {"PageUp", "", "line 1"},
      {"Down", "", "line 2"},
      {"Up", "", "line 1"},
      {"ESC [4~ End", "\x1b[4~", "beta 7"},
      {"ESC [1~ Home", "\x1b[1~", "line 1"},
      {"ESC [F End", "\x1b[F", "beta 7"},
      {"ESC [H Home", "\x1b[H", "line 1"},
      {"ESC OF End", "\x1bOF", "beta 7"},
      {"ESC OH Home", "\x1bOH", "line 1"},
      {"ESC [8~ End", "\x1b[8~", "beta 7"},
      {"ESC [7~ Home", "\x1b[7~", "line 1"},
      {"ESC [6~ PgDn", "\x1b[6~", "line 24"},
      {"ESC [5~ PgUp", "\x1b[5~", "line 1"},
      {"ESC [B Down", "\x1b[B", "line 2"},
      {"ESC OB Down", "\x1bOB", "line 3"},
      {"ESC [A Up", "\x1b[A", "line 2"},
      {"ESC OA Up", "\x1bOA", "line 1"},
      {"Ctrl-Down", "\x1b[1;5B", "line 2"},
      {"Shift-Up", "\x1b[1;2A", "line 1"},
  };
  for (const Step& step : steps) {
    if (step.bytes.empty())
      session->Keys({step.name});
    else
      session->Bytes(step.bytes);
    EXPECT_TRUE(session->WaitForRow(1, step.top)) << step.name;
  }
  // Each of these is read whole and ignored; the Down after it shows that GUIDA is still there
  // and took nothing else from it.
  const std::vector<std::string> ignored = {
      "\x1bq",                         // Alt-Q
      "\x1bx",                         // Alt-X
      "\x1b[999~",                     // a code no key has
      "\x1b[200~q and more\x1b[201~",  // a bracketed paste
      "\x1b[M !!",                     // a mouse report
      "\x1b[<0;10;5M",                 // a mouse report in the SGR form
      "\x1bO",                         // Alt-O alone
  };
  int line = 1;
  for (const std::string& bytes : ignored) {
    session->Bytes(bytes);
    session->Keys({"Down"});
    EXPECT_TRUE(session->WaitForRow(1, "line " + std::to_string(++line))) << bytes.substr(1);
  }
  EXPECT_EQ(session->Screen()[24], kPagerBar);
  session->Keys({"Escape"});
  ExpectShellBack(*session);
}

// The parameter becomes the end of the test's name, so a new value may hold letters, digits and
// underscores but no hyphen, as in "xterm-256color".
INSTANTIATE_TEST_SUITE_P(Terms, GuidaKeysTest, testing::Values("screen", "xterm"),
                         [](const auto& info) { return info.param; });

TEST(GuidaProgram, WithoutATerminalOrWithWrongArgumentsItEndsWithExitCode4) {
  testing_support::RunResult noTerminal = RunProgram(ProgramPath("guida"), {"HELP.HLP"});
  EXPECT_EQ(noTerminal.code, 4);
  EXPECT_EQ(noTerminal.err, "GUIDA: Standard input and output must be a terminal\n");
  EXPECT_EQ(noTerminal.out, "");
  // This run has no terminal either, yet the usage message comes first: the arguments are checked
  // before the terminal. The 38 characters are the first line with its LF.
  testing_support::RunResult usage = RunProgram(ProgramPath("guida"), {});
  EXPECT_EQ(usage.code, 4);
  EXPECT_EQ(usage.err.substr(0, 38), "Usage:  GUIDA filename [command_name]\n");
  EXPECT_EQ(usage.out, "");
}

}  // namespace
}  // namespace guida
