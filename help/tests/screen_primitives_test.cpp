#include "help/screen_primitives.h"

#include <gtest/gtest.h>

#include "help/tests/viewer_fixture.h"

namespace guida {
namespace {

// A viewer on an 80 x 5 screen: a pane of 4 rows over the bar row.
struct PrimitivesTest : testing::Test {
  // The window leaves out row 5, so scrolling the pane doesn't move the bar.
  PrimitivesTest() { fixture.console.SetWindow(1, 1, 80, 4); }
  // Declared before the two references, which are bound to its members.
  ViewerFixture fixture{80, 5};
  Viewer& viewer = fixture.viewer;
  TextConsole& console = fixture.console;
};

std::vector<std::string> Pane(const TextConsole& console) {
  std::vector<std::string> rows = ScreenText(console);
  rows.pop_back();
  return rows;
}

TEST_F(PrimitivesTest, ShowPageWritesNLinesWithoutTheLastLineFeed) {
  fixture.SetText(NumberedLines(10));
  uint32_t bottom = ShowPage(viewer, 4, 0, 1, 1);
  EXPECT_EQ(Pane(console), (std::vector<std::string>{"line 1", "line 2", "line 3", "line 4"}));
  EXPECT_EQ(bottom, 32u);  // the start of "line 5"
  EXPECT_EQ(console.WhereY(), 4);
}

TEST_F(PrimitivesTest, ShowPageNearTheEndStopsBeforeTheFinalByteAndReturnsTheEnd) {
  std::string text = NumberedLines(10);
  fixture.SetText(text);
  EXPECT_EQ(ShowPage(viewer, 4, 72, 1, 1), text.size());
  EXPECT_EQ(Pane(console), (std::vector<std::string>{"line 10", "", "", ""}));
  EXPECT_EQ(ShowPage(viewer, 4, static_cast<uint32_t>(text.size()), 1, 1), text.size());
  EXPECT_EQ(Pane(console), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(ShowPage(viewer, 0, 0, 1, 1), 0u);  // a screen of one row has a page of no lines
  EXPECT_EQ(Pane(console), (std::vector<std::string>{"", "", "", ""}));
}

TEST_F(PrimitivesTest, ALongLineWrapsAndANulByteCutsTheSpanShort) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes after the NUL in the string. On screen the rest of the span is
  // lost, the "next" line included.
  fixture.SetText(std::string(85, 'x') + "\r\nab\0cd\r\nnext\r\n"s);
  ShowPage(viewer, 3, 0, 1, 1);
  EXPECT_EQ(Pane(console), (std::vector<std::string>{std::string(80, 'x'), "xxxxx", "ab", ""}));
}

TEST_F(PrimitivesTest, LinesBackAndForwardCountLineFeedsAndStopAtTheEnds) {
  std::string text = NumberedLines(10);  // "line 1\r\n" .. "line 9\r\n" are 8 bytes each
  fixture.SetText(text);
  uint32_t end = static_cast<uint32_t>(text.size());
  EXPECT_EQ(LinesBack(viewer, 0, 24), 24u);
  EXPECT_EQ(LinesBack(viewer, 2, 24), 8u);
  EXPECT_EQ(LinesBack(viewer, 5, 24), 0u);
  EXPECT_EQ(LinesBack(viewer, 1, end), 72u);
  EXPECT_EQ(LinesBack(viewer, 4, end), 48u);
  EXPECT_EQ(LinesForward(viewer, 3, 8), 32u);
  EXPECT_EQ(LinesForward(viewer, 30, 8), end);
  EXPECT_EQ(LinesForward(viewer, 0, 8), 8u);
}

TEST_F(PrimitivesTest, ScrollingByOneLineMovesThePaneAndWritesOnlyTheNewLine) {
  fixture.SetText(NumberedLines(10));
  uint32_t bottom = ShowPage(viewer, 4, 8, 1, 1);
  bottom = ScrollNextLine(viewer, 4, bottom);
  EXPECT_EQ(Pane(console), (std::vector<std::string>{"line 3", "line 4", "line 5", "line 6"}));
  EXPECT_EQ(bottom, 48u);
  uint32_t top = ScrollPrevLine(viewer, 16);
  EXPECT_EQ(top, 8u);
  EXPECT_EQ(Pane(console), (std::vector<std::string>{"line 2", "line 3", "line 4", "line 5"}));
}

TEST_F(PrimitivesTest, ScrollingAtEitherEndOfTheTextChangesNothing) {
  std::string text = NumberedLines(3);
  fixture.SetText(text);
  uint32_t end = static_cast<uint32_t>(text.size());
  ShowPage(viewer, 4, 0, 1, 1);
  std::vector<std::string> before = Pane(console);
  EXPECT_EQ(ScrollNextLine(viewer, 4, end), end);
  EXPECT_EQ(ScrollPrevLine(viewer, 0), 0u);
  EXPECT_EQ(Pane(console), before);
}

TEST_F(PrimitivesTest, DrawBarFillsUpToTheLastColumnAndLeavesTheConsoleAsItWas) {
  Cell mark{'#', 0x07};
  // The marker shows that the bar stops at column 79, after 71 characters and 8 blanks. Writing
  // the last cell of a one-row window would scroll it.
  console.WriteCells(80, 5, 80, 5, &mark);
  console.GotoXY(7, 3);
  std::string message(71, 'm');
  DrawBar(viewer, message.c_str(), 1, 5, 80, 5);
  EXPECT_EQ(CellsText(console, 5, 1, 80), message + std::string(8, ' ') + "#");
  EXPECT_EQ(console.At(79, 5).attribute, 0x70);
  EXPECT_EQ(console.At(80, 5).attribute, 0x07);
  ConsoleState state = console.GetConsoleState();
  EXPECT_EQ(state.bottom, 4);
  EXPECT_EQ(state.attribute, 0x07);
  EXPECT_EQ(state.cursorX, 7);
  EXPECT_EQ(state.cursorY, 3);
}

TEST_F(PrimitivesTest, HideCursorPutsTheCursorBelowTheScreen) {
  HideCursor(viewer);
  EXPECT_EQ(console.GetConsoleState().cursorY, 6);
}

}  // namespace
}  // namespace guida
