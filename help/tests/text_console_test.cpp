/*
 * Checks the console that draws text into a window of a grid of cells, using a device held in
 * memory. Windows and cells are given in screen coordinates, while the cursor counts from 1 at the
 * window's top left corner. Writing wraps and scrolls inside the window and leaves the cells
 * around it alone. Tests that paint the device build another console afterwards, so that it starts
 * with the painted screen.
 */
#include "help/text_console.h"

#include <gtest/gtest.h>

#include "help/memory_device.h"
#include "help/tests/viewer_fixture.h"

namespace guida {
namespace {

struct ConsoleTest : testing::Test {
  MemoryDevice device{20, 6};
  TextConsole console{device};
};

TEST_F(ConsoleTest, WriteStringActsOnTheFourControlsAndShowsEveryOtherByte) {
  console.SetWindow(3, 2, 12, 5);
  console.SetAttribute(0x1E);
  // BS moves back without erasing, so X replaces b, and after CR the > replaces a. LF keeps the
  // column, so y lands in column 2 of the next row. The tab and 0x01 take a cell each, which
  // leaves the cursor in column 5.
  console.WriteString("ab\bX\r>\ny\a\t\x01");
  EXPECT_EQ(CellsText(console, 2, 3, 6), ">X  ");
  EXPECT_EQ(CellsText(console, 3, 3, 7), " y\t\x01 ");
  EXPECT_EQ(console.At(4, 3).attribute, 0x1E);
  EXPECT_EQ(device.beeps, 1);
  EXPECT_EQ(console.WhereX(), 5);
  EXPECT_EQ(console.WhereY(), 2);
  console.GotoXY(1, 1);
  console.WriteString("\b");  // at the left edge BS stays
  EXPECT_EQ(console.WhereX(), 1);
}

TEST_F(ConsoleTest, WritingPastTheRightEdgeWrapsAndBelowTheBottomScrollsTheWindowOnly) {
  device.Paint(1, 1, "keep-above");
  device.Paint(1, 4, "keep-below");
  TextConsole painted(device);
  painted.SetWindow(2, 2, 5, 3);
  painted.SetAttribute(0x70);
  // The window is 4 x 2. After h the cursor passes the bottom row, so abcd scrolls away and ij
  // starts a new row.
  painted.WriteString("abcdefghij");
  EXPECT_EQ(CellsText(painted, 2, 2, 5), "efgh");
  EXPECT_EQ(CellsText(painted, 3, 2, 5), "ij  ");
  EXPECT_EQ(painted.At(5, 3).attribute, 0x70);
  EXPECT_EQ(RowText(painted, 1), "keep-above");
  EXPECT_EQ(RowText(painted, 4), "keep-below");
  EXPECT_EQ(painted.WhereX(), 3);
  EXPECT_EQ(painted.WhereY(), 2);
}

TEST_F(ConsoleTest, WritingTheLastCellOfAOneRowWindowScrollsIt) {
  console.SetWindow(1, 6, 20, 6);
  console.WriteString(std::string(19, '=').c_str());
  EXPECT_EQ(RowText(console, 6), std::string(19, '='));
  // The twentieth character fills the row, wraps below it and scrolls the whole row out.
  console.WriteChar('#');
  EXPECT_EQ(RowText(console, 6), "");
}

TEST_F(ConsoleTest, BadWindowsAndPositionsOutsideTheWindowAreIgnored) {
  console.SetWindow(2, 2, 10, 4);
  console.GotoXY(3, 2);
  // Each window has one fault: left at 0, left past right, right past 20, top past bottom, bottom
  // past 6.
  for (auto [l, t, r, b] :
       {std::tuple{0, 1, 5, 5}, {5, 1, 4, 5}, {1, 1, 21, 5}, {1, 3, 5, 2}, {1, 1, 5, 7}}) {
    console.SetWindow(l, t, r, b);
  }
  EXPECT_EQ(console.GetConsoleState().left, 2);
  EXPECT_EQ(console.GetConsoleState().bottom, 4);
  // The window is 9 columns by 3 rows, so column 10, row 4 and column 0 are outside it.
  console.GotoXY(10, 1);
  console.GotoXY(1, 4);
  console.GotoXY(0, 1);
  EXPECT_EQ(console.WhereX(), 3);
  EXPECT_EQ(console.WhereY(), 2);
}

TEST_F(ConsoleTest, InsertAndDeleteLineMoveTheRowsBelowTheCursorInsideTheWindow) {
  for (int row = 1; row <= 6; ++row) device.Paint(1, row, "row" + std::to_string(row) + "xx");
  TextConsole painted(device);
  painted.SetWindow(1, 2, 4, 5);
  painted.GotoXY(1, 2);
  // Window row 2 is screen row 3. The row5 text is pushed out at the bottom, and the xx in columns
  // 5 and 6 stays, being outside the window.
  painted.InsertLine();
  EXPECT_EQ(ScreenText(painted),
            (std::vector<std::string>{"row1xx", "row2xx", "    xx", "row3xx", "row4xx", "row6xx"}));
  painted.GotoXY(1, 1);
  painted.DeleteLine();
  EXPECT_EQ(ScreenText(painted),
            (std::vector<std::string>{"row1xx", "    xx", "row3xx", "row4xx", "    xx", "row6xx"}));
}

TEST_F(ConsoleTest, CellsCopiedOutAndBackRestoreTheScreen) {
  device.Paint(1, 1, "hello", 0x1F);
  TextConsole painted(device);
  std::vector<Cell> saved(20 * 6);
  painted.ReadCells(1, 1, 20, 6, saved.data());
  painted.SetAttribute(0x40);
  painted.ClearWindow();
  EXPECT_EQ(painted.At(1, 1), (Cell{' ', 0x40}));
  painted.WriteCells(1, 1, 20, 6, saved.data());
  EXPECT_EQ(painted.At(1, 1), (Cell{'h', 0x1F}));
  EXPECT_EQ(RowText(painted, 1), "hello");
}

TEST_F(ConsoleTest, ReadKeyGivesZeroThenTheScanCodeForKeysWithoutACharacter) {
  device.Scan(0x3B);
  device.Key('Q');
  device.Key(3);
  EXPECT_EQ(console.ReadKey(), 0);
  EXPECT_EQ(console.ReadKey(), 0x3B);
  EXPECT_EQ(console.ReadKey(), 'Q');
  EXPECT_EQ(console.ReadKey(), 3);
  // Four reads but three frames: the scan code after the zero needs no new wait.
  EXPECT_EQ(device.frames.size(), 3u);  // the screen is brought up to date before each wait
}

TEST_F(ConsoleTest, AResizeKeepsWhatFitsAndMakesTheWholeScreenTheWindow) {
  console.WriteString("abcdefghijklmnopqrstuvwxyz");
  console.SetWindow(2, 2, 5, 5);
  device.ResizeTo(10, 3);
  EXPECT_EQ(console.ReadKey(), 0);
  EXPECT_EQ(console.ReadKey(), kScanResize);
  EXPECT_EQ(console.Width(), 10);
  EXPECT_EQ(console.Height(), 3);
  // At 20 columns the text wrapped after t. The resize cuts that row to 10 columns and doesn't
  // flow the rest into the next one.
  EXPECT_EQ(ScreenText(console), (std::vector<std::string>{"abcdefghij", "uvwxyz", ""}));
  ConsoleState state = console.GetConsoleState();
  EXPECT_EQ(state.right, 10);
  EXPECT_EQ(state.bottom, 3);
}

}  // namespace
}  // namespace guida
