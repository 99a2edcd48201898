/*
 * Shows a help text page by page and turns keys into moves through it, from start-up until the
 * user's screen is put back. RunGuida saves the screen, finds the colours, loads the file and
 * draws the first page, then hands over to RunPager, which reads keys and passes the extended ones
 * to ScanKey. The handlers share the Viewer: pageTop is the offset of the first line shown and
 * pageBottom the offset after the last one. The two must change together, since scrolling and the
 * end-of-text tests rely on both. The text pane is a console window above the bar, so scrolling it
 * leaves the bar in place.
 */
#include "help/pager.h"

#include <cstdio>
#include <vector>

#include "help/help_location.h"
#include "help/screen_primitives.h"
#include "help/topic_list.h"
#include "platform/process/linux_options.h"
#include "platform/process/process.h"

namespace guida {

namespace {

constexpr const char kPagerBar[] =
    " F1 for Topic List    ESC or Q to Exit          Home  End  PgUp  PgDn  \x18  \x19";

constexpr uint8_t kScanF1 = 0x3B, kScanHome = 0x47, kScanEnd = 0x4F, kScanPgUp = 0x49,
                  kScanPgDn = 0x51, kScanUp = 0x48, kScanDown = 0x50;
constexpr uint8_t kEnter = 13, kEscape = 27;

// Call this after setting pageTop: it draws the page and brings pageBottom back in step with it.
void ShowPagerPage(Viewer& viewer) {
  viewer.pageBottom = ShowPage(viewer, viewer.screen.textRows, viewer.pageTop, 1, 1);
}

void DrawPagerBar(Viewer& viewer) {
  int row = viewer.screen.textRows + 1;
  DrawBar(viewer, kPagerBar, 1, row, viewer.screen.screenCols, row);
}

// The list returns the offset where the pager goes on. It draws over the pane and the bar, so both
// are drawn again.
void ShowTopicList(Viewer& viewer) {
  viewer.pageTop = RunTopicList(viewer, viewer.pageTop);
  ShowPagerPage(viewer);
  DrawPagerBar(viewer);
}

// One line further. The pane scrolls by a row where the line that leaves at the top and the
// one that comes in at the bottom each take one row; a long line that takes several makes the
// page be shown afresh from its new top.
void ScrollDown(Viewer& viewer) {
  int rows = viewer.screen.textRows;
  LineExtent top = LineAt(viewer, viewer.pageTop);
  LineExtent next = LineAt(viewer, viewer.pageBottom);
  // The new top is found from the bottom: it is the earliest line from which the page still ends
  // with the line now coming in. With 24 rows and a two-row line at the top, one more line at the
  // bottom pushes out both rows of the long one, and the page drawn afresh has room for a further
  // line.
  uint32_t newTop = RowsBack(viewer, rows, next.next);
  // The last test catches a page that does not fill its rows exactly. If one row is still free, a
  // one-row line fits without anything leaving, so newTop is the old top and a scroll would lose a
  // line.
  if (top.rows > 1 || next.rows > 1 || newTop != top.next) {
    viewer.pageTop = newTop;
    return ShowPagerPage(viewer);
  }
  viewer.pageBottom = ScrollNextLine(viewer, rows, viewer.pageBottom);
  viewer.pageTop = newTop;
}

// One line back, scrolled by a row unless the line above takes several.
void ScrollUp(Viewer& viewer) {
  // PreviousLineStart needs an offset above 0.
  if (viewer.pageTop == 0) return;
  uint32_t previous = PreviousLineStart(viewer, viewer.pageTop);
  if (LineAt(viewer, previous).rows > 1) {
    viewer.pageTop = previous;
    return ShowPagerPage(viewer);
  }
  viewer.pageTop = ScrollPrevLine(viewer, viewer.pageTop);
  // Counted forward from the new top, by the same rule that ShowPage uses for the end of a page.
  viewer.pageBottom = RowsForward(viewer, viewer.screen.textRows, viewer.pageTop);
}

// A change of the screen's size: the pane and the bar are laid out again at the new size and
// the page is shown afresh from the same top line.
void Relayout(Viewer& viewer) {
  // The new size has to be taken first, as the window, the wrapping of lines and the row of the
  // bar are worked out from it.
  AdoptScreenSize(viewer);
  viewer.console.SetWindow(1, 1, viewer.screen.screenCols, viewer.screen.textRows);
  ShowPagerPage(viewer);
  DrawPagerBar(viewer);
}

// One key that followed a 0: the scan code decides.
void ScanKey(Viewer& viewer, uint8_t scan) {
  uint32_t end = viewer.help.textLength;
  int rows = viewer.screen.textRows;
  switch (scan) {
    case kScanF1:
      return ShowTopicList(viewer);
    case kScanHome:
      if (viewer.pageTop == 0) return;
      viewer.pageTop = 0;
      return ShowPagerPage(viewer);
    case kScanEnd:
      if (viewer.pageBottom >= end) return;
      viewer.pageTop = RowsBack(viewer, rows, end);
      return ShowPagerPage(viewer);
    case kScanPgUp:
      if (viewer.pageTop == 0) return;
      viewer.pageTop = RowsBack(viewer, rows - 1, viewer.pageTop);
      return ShowPagerPage(viewer);
    case kScanPgDn:
      if (viewer.pageBottom >= end - 1) return;
      viewer.pageTop = RowsForward(viewer, rows - 1, viewer.pageTop);
      return ShowPagerPage(viewer);
    case kScanUp:
      return ScrollUp(viewer);
    case kScanDown:
      if (viewer.pageBottom < end - 1) ScrollDown(viewer);
      return;
    case kScanResize:
      return Relayout(viewer);
  }
}

}  // namespace

const char* PagerBar() {
  return kPagerBar;
}

void PrintUsage() {
  std::fputs(
      "Usage:  GUIDA filename [command_name]\n"
      "\tPrints help information in filename for the given command\n",
      stderr);
  std::fprintf(stderr, "%s\n", dos::kVersionLine);
  std::fprintf(stderr, "%s\n", "Part of the Tessary suite; help files are made with MKHELP.");
}

GuidaArguments ParseArguments(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    PrintUsage();
    dos::EndProgram(4);
  }
  GuidaArguments arguments;
  arguments.path = argv[1];
  if (argc == 3) arguments.commandName = argv[2];
  return arguments;
}

uint8_t BarAttribute(uint8_t normalAttr) {
  // The mask drops the intensity bit of the foreground, which would otherwise land in the blink
  // bit. 0x07 gives 0x70, and 0x1E gives 0x60 + 0x01 = 0x61.
  return static_cast<uint8_t>(((normalAttr & 0x07) << 4) + ((normalAttr >> 4) & 0x0F));
}

void RunPager(Viewer& viewer) {
  uint32_t end = viewer.help.textLength;
  TextConsole& console = viewer.console;
  while (true) {
    // Repeated before each key, because drawing moves the cursor and a resize changes the row
    // where it is hidden.
    HideCursor(viewer);
    uint8_t key = console.ReadKey();
    if (key == 0) {
      ScanKey(viewer, console.ReadKey());
    } else if (key == kEnter) {
      if (viewer.pageBottom < end) ScrollDown(viewer);
    } else if (key == kEscape || key == 'Q' || key == 'q') {
      return;
    }
  }
}

int RunGuida(const GuidaArguments& arguments, TextConsole& console) {
  Viewer viewer(console);
  ConsoleState savedState = console.GetConsoleState();
  int width = savedState.screenWidth, height = savedState.screenHeight;
  std::vector<Cell> savedScreen(static_cast<size_t>(width) * height);
  console.ReadCells(1, 1, width, height, savedScreen.data());

  // The saved cursor is relative to the window, while ReadCells takes screen positions: in a
  // window whose left edge is 10, cursor column 3 is screen column 12.
  int cursorCol = savedState.left + savedState.cursorX - 1;
  int cursorRow = savedState.top + savedState.cursorY - 1;
  // A blank is written through standard output and its cell read back to learn which attribute
  // ordinary output has here. The screen was saved before this, so the blank disappears when the
  // cells are put back.
  console.WriteStandardOutput(' ');
  Cell written;
  console.ReadCells(cursorCol, cursorRow, cursorCol, cursorRow, &written);
  viewer.screen.normalAttr = written.attribute;
  viewer.screen.barAttr = BarAttribute(written.attribute);
  console.SetAttribute(viewer.screen.normalAttr);
  AdoptScreenSize(viewer);

  LoadHelpFile(LocateHelpFile(arguments.path).c_str(), viewer.help);
  viewer.pageTop = 0;
  // An unknown command name is no error: the text is shown from its start and the topic list opens
  // once that page and the bar are drawn.
  bool listDue = false;
  if (!arguments.commandName.empty()) {
    std::optional<uint32_t> found = FindTopic(viewer.help, arguments.commandName.c_str());
    if (found) viewer.pageTop = *found;
    listDue = !found;
  }
  console.SetWindow(1, 1, viewer.screen.screenCols, viewer.screen.textRows);
  ShowPagerPage(viewer);
  DrawPagerBar(viewer);
  if (listDue) ShowTopicList(viewer);
  RunPager(viewer);

  console.SetAttribute(savedState.attribute);
  console.SetWindow(savedState.left, savedState.top, savedState.right, savedState.bottom);
  console.WriteCells(1, 1, width, height, savedScreen.data());
  // Comes after SetWindow, because the saved position counts from the corner of the saved window.
  console.GotoXY(savedState.cursorX, savedState.cursorY);
  return 0;
}

}  // namespace guida
