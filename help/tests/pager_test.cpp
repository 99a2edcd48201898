/*
 * Runs GUIDA on a simulated screen with queued keys and checks the frames it draws, the screen it
 * leaves behind and its usage message. A test queues its keys on the device first and then calls
 * Run, which puts the help file on a memory drive, lets RunGuida consume the keys and saves the
 * final screen. Frame 0 is the picture before the first key, and each key or resize in these tests
 * adds one frame, so frame k shows the result of the k-th input. The queue must end with a key
 * that leaves the pager.
 */
#include "help/pager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "help/help_compiler.h"
#include "help/memory_device.h"
#include "help/tests/viewer_fixture.h"
#include "help/topic_list.h"
#include "platform/process/process.h"
#include "testing/memory_drive.h"

namespace guida {
namespace {

using testing_support::ReadLog;
using testing_support::StartWithMemoryDrive;

constexpr uint8_t kF1 = 0x3B, kHome = 0x47, kEnd = 0x4F, kPgUp = 0x49, kPgDn = 0x51, kUp = 0x48,
                  kDown = 0x50;

std::string Compile(const std::string& source) {
  std::string out;
  CompileError error;
  // A failed compile is recorded as a test failure but does not stop the test, since a function
  // that returns a value cannot use ASSERT_TRUE.
  EXPECT_TRUE(CompileHelpSource(source, out, error)) << error.message;
  return out;
}

struct PagerTest : testing::Test {
  // Runs GUIDA on the memory screen with GUIDA.HLP holding `file`; returns the exit code.
  int Run(const std::string& file, const std::string& command = "") {
    EXPECT_EQ(StartWithMemoryDrive({{"GUIDA.HLP", file}}, log), 0);
    TextConsole console(device);
    GuidaArguments arguments{"GUIDA.HLP", command};
    int code = RunGuida(arguments, console);
    // Taken after RunGuida has returned, so these hold the screen as the program leaves it, not
    // its last page. They are copied out because the console ends with this call.
    final = ScreenText(console);
    state = console.GetConsoleState();
    finalCells.clear();
    for (int row = 1; row <= console.Height(); ++row) {
      for (int col = 1; col <= console.Width(); ++col) finalCells.push_back(console.At(col, row));
    }
    return code;
  }
  // The pane rows of frame k.
  std::vector<std::string> Pane(size_t k) {
    std::vector<std::string> rows;
    const Frame& frame = device.frames.at(k);
    // Stops before the last row, which belongs to the bar and is read by Bar.
    for (int row = 1; row < frame.rows; ++row) rows.push_back(FrameRow(frame, row));
    return rows;
  }
  std::string Bar(size_t k) {
    const Frame& frame = device.frames.at(k);
    return FrameRow(frame, frame.rows);
  }
  // The pane as it shows `count` lines from line `first` of a NumberedLines text.
  static std::vector<std::string> Lines(int first, int count = 24) {
    std::vector<std::string> rows;
    for (int i = first; i < first + count; ++i) rows.push_back("line " + std::to_string(i));
    return rows;
  }

  MemoryDevice device{80, 25};
  ReadLog log;
  std::vector<std::string> final;
  std::vector<Cell> finalCells;
  ConsoleState state;
};

TEST_F(PagerTest, PagesScrollsAndJumpsThroughTheText) {
  for (uint8_t scan : {kPgDn, kPgUp, kEnd, kHome, kDown, kUp}) device.Scan(scan);
  device.Key(13);
  device.Scan(kPgDn);
  device.Key('Q');
  EXPECT_EQ(Run(Compile(NumberedLines(100))), 0);
  EXPECT_EQ(Pane(0), Lines(1));
  EXPECT_EQ(Bar(0), PagerBar());
  // A page down moves 23 lines, one less than the pane, so the last line of the old page, 24,
  // becomes the first of the new one.
  EXPECT_EQ(Pane(1), Lines(24));
  EXPECT_EQ(Pane(2), Lines(1));
  // End puts the last line at the bottom of the pane: 100 - 24 + 1 = 77.
  EXPECT_EQ(Pane(3), Lines(77));
  EXPECT_EQ(Pane(4), Lines(1));
  EXPECT_EQ(Pane(5), Lines(2));
  EXPECT_EQ(Pane(6), Lines(1));
  EXPECT_EQ(Pane(7), Lines(2));
  EXPECT_EQ(Pane(8), Lines(25));
  for (size_t k = 0; k < device.frames.size(); ++k) EXPECT_EQ(Bar(k), PagerBar()) << k;
  EXPECT_EQ(device.frames[8].cursorRow, 26);  // hidden below the screen
}

TEST_F(PagerTest, ATextThatFitsThePaneMovesOnlyForTheTopicList) {
  for (uint8_t scan : {kHome, kEnd, kPgUp, kPgDn, kDown, kUp, uint8_t{0x53}}) device.Scan(scan);
  device.Key(13);
  device.Key('x');
  device.Key(3);
  device.Scan(kF1);
  device.Key(27);
  device.Key('q');
  EXPECT_EQ(Run(Compile(NumberedLines(10))), 0);
  // Ten lines leave nothing to scroll to, so the ten keys before F1 must each redraw the same
  // picture. F1 then gives frame 11, and Esc closes the list in frame 12.
  for (size_t k = 1; k <= 10; ++k) EXPECT_EQ(device.frames[k].cells, device.frames[0].cells) << k;
  EXPECT_EQ(Bar(11), TopicListBar(false));
  EXPECT_EQ(device.frames[12].cells, device.frames[0].cells);
}

TEST_F(PagerTest, OneByteAfterTheLastLineLetsEnterScrollButNotDownOrPgDn) {
  device.Scan(kDown);
  device.Scan(kPgDn);
  device.Key(13);
  device.Key(27);
  // Built by hand to put a byte behind the last line end: a header with no topics and a first
  // topic of -1, then 24 lines that exactly fill the pane, then the extra byte.
  std::string file = std::string("\0\0\xFF\xFF", 4) + NumberedLines(24) + "\x1A";
  EXPECT_EQ(Run(file), 0);
  EXPECT_EQ(device.frames[1].cells, device.frames[0].cells);
  EXPECT_EQ(device.frames[2].cells, device.frames[0].cells);
  std::vector<std::string> scrolled = Lines(2, 23);
  // Enter moves on by one line; the extra byte takes up the last row but shows as blank.
  scrolled.push_back("");
  EXPECT_EQ(Pane(3), scrolled);
}

TEST_F(PagerTest, AnEmptyCommandNameIsNoCommandName) {
  device.Key(27);
  EXPECT_EQ(Run(Compile(NumberedLines(30) + ".topic REPLIX\ncopy\n"), ""), 0);
  EXPECT_EQ(Pane(0), Lines(1));
  EXPECT_EQ(Bar(0), PagerBar());
}

TEST_F(PagerTest, ACommandNameThatFindsATopicOpensThereWithoutTheList) {
  device.Key(27);
  std::string source = NumberedLines(30) + ".topic REPLIX\ncopy\n.topic RELOKA\nmove\n";
  // "rel" finds RELOKA by prefix and without regard to case, passing over REPLIX, which shares
  // just the first two letters.
  EXPECT_EQ(Run(Compile(source), "rel"), 0);
  EXPECT_EQ(FrameRow(device.frames[0], 1), "move");
  EXPECT_EQ(Bar(0), PagerBar());
}

TEST_F(PagerTest, ACommandNameThatFindsNothingOpensTheListOverTheFirstPage) {
  // Two Esc keys are needed: the first closes the list and shows the plain page, the second leaves
  // the pager.
  device.Key(27);
  device.Key(27);
  std::string source = NumberedLines(30) + ".topic REPLIX\ncopy\n";
  EXPECT_EQ(Run(Compile(source), "zz"), 0);
  EXPECT_EQ(FrameRow(device.frames[0], 1), "line 1");
  EXPECT_EQ(FrameRow(device.frames[0], 21), "Topics:");
  EXPECT_EQ(Bar(0), TopicListBar(false));
  EXPECT_EQ(Pane(1), Lines(1));
  EXPECT_EQ(Bar(1), PagerBar());
}

TEST_F(PagerTest, EnterInTheTopicListShowsThePreviewedTopic) {
  device.Scan(kF1);
  device.Type("rel");
  device.Key(13);
  device.Key(27);
  std::string source = NumberedLines(30) + ".topic REPLIX\ncopy\n.topic RELOKA\nmove\n";
  EXPECT_EQ(Run(Compile(source)), 0);
  // F1 gives frame 1, the three letters frames 2 to 4, and Enter frame 5.
  EXPECT_EQ(FrameRow(device.frames[5], 1), "move");
  EXPECT_EQ(Bar(5), PagerBar());
}

TEST_F(PagerTest, LeavingPutsTheScreenCursorAndAttributeBack) {
  device.Paint(1, 1, "C:\\>dir", 0x1F);
  device.Paint(1, 2, "C:\\>guida tessary.hlp");
  device.initial.cursorCol = 22;
  device.initial.cursorRow = 2;
  // Copied before the run, with the attributes, so the comparison also proves that the 0x1F
  // colours of the first painted row come back.
  std::vector<Cell> before = device.initial.cells;
  device.Scan(kPgDn);
  device.Key(27);
  EXPECT_EQ(Run(Compile(NumberedLines(100))), 0);
  EXPECT_EQ(finalCells, before);
  EXPECT_EQ(state.cursorX, 22);
  EXPECT_EQ(state.cursorY, 2);
  EXPECT_EQ(state.attribute, 0x07);
  EXPECT_EQ(state.bottom, 25);
}

TEST_F(PagerTest, TheBarTakesItsColoursFromTheTextColours) {
  EXPECT_EQ(BarAttribute(0x07), 0x70);
  // The bar swaps the text and background halves of the attribute and clears the top bit: 0x1E
  // swaps to 0xE1 and becomes 0x61, and 0x9E swaps to 0xE9 and becomes 0x69.
  EXPECT_EQ(BarAttribute(0x1E), 0x61);
  EXPECT_EQ(BarAttribute(0x9E), 0x69);
  device.driverAttribute = 0x1E;
  device.Key(27);
  EXPECT_EQ(Run(Compile(NumberedLines(5))), 0);
  const Frame& shown = device.frames[0];
  EXPECT_EQ(shown.cells[0].attribute, 0x1E);
  // Cells are stored row by row, so 24 * 80 is the first cell of row 25, the bar.
  EXPECT_EQ(shown.cells[24 * 80].attribute, 0x61);
}

TEST_F(PagerTest, AResizeLaysThePageAndBarOutAgain) {
  device.Scan(kDown);
  device.ResizeTo(100, 30);
  device.Key(27);
  EXPECT_EQ(Run(Compile(NumberedLines(100))), 0);
  // The page keeps its first line, 2, across the resize, and the 30-row screen leaves 29 rows
  // above the bar.
  EXPECT_EQ(Pane(2), Lines(2, 29));
  EXPECT_EQ(Bar(2), PagerBar());
}

TEST_F(PagerTest, TinyScreensAreDrawnWithoutFault) {
  std::string file = Compile(NumberedLines(40) + ".topic ALPHA\nalpha\n.topic BETA\nbeta\n");
  // Sizes down to a single cell, some with no room for the pane or the full topic list. The keys
  // go through the list, the search and the paging, then a resize; the test asks just that the run
  // ends with code 0.
  for (auto [cols, rows] : {std::pair{1, 1}, {12, 2}, {19, 4}, {20, 6}, {30, 3}}) {
    MemoryDevice tiny(cols, rows);
    for (uint8_t scan : {kF1, kDown, kUp, kHome, kEnd, uint8_t{0x4D}}) tiny.Scan(scan);
    tiny.Type("be");
    tiny.Key(8);
    tiny.Key(13);
    for (uint8_t scan : {kPgDn, kEnd, kUp, kDown, kPgUp, kHome}) tiny.Scan(scan);
    tiny.ResizeTo(cols + 3, rows + 1);
    tiny.Key(27);
    ASSERT_EQ(StartWithMemoryDrive({{"GUIDA.HLP", file}}, log), 0);
    TextConsole console(tiny);
    EXPECT_EQ(RunGuida({"GUIDA.HLP", ""}, console), 0) << cols << "x" << rows;
  }
}

TEST(GuidaUsage, AnyOtherNumberOfArgumentsGivesTheUsageAndExitCode4) {
  const char* none[] = {"guida"};
  const char* three[] = {"guida", "A.HLP", "B", "C"};
  for (auto [argc, argv] : {std::pair{1, none}, std::pair{4, three}}) {
    testing::internal::CaptureStderr();
    int code = -1;
    try {
      ParseArguments(argc, const_cast<char**>(argv));
    } catch (const dos::ProgramExit& exit) {
      code = exit.code;
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 4);
    // The text is compared up to the version mark; what follows is covered by the count of four
    // line ends alone.
    EXPECT_EQ(err.substr(0, err.find("V2.0")),
              "Usage:  GUIDA filename [command_name]\n"
              "\tPrints help information in filename for the given command\n");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4);
  }
  // An empty third argument is accepted and kept as an empty name, which the pager treats as no
  // command name.
  const char* two[] = {"guida", "A.HLP", ""};
  GuidaArguments arguments = ParseArguments(3, const_cast<char**>(two));
  EXPECT_EQ(arguments.path, "A.HLP");
  EXPECT_EQ(arguments.commandName, "");
}

}  // namespace
}  // namespace guida
