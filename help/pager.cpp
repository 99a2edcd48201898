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

void ShowPagerPage(Viewer& viewer) {
  viewer.page_bottom = ShowPage(viewer, viewer.screen.text_rows, viewer.page_top, 1, 1);
}

void DrawPagerBar(Viewer& viewer) {
  int row = viewer.screen.text_rows + 1;
  DrawBar(viewer, kPagerBar, 1, row, viewer.screen.screen_cols, row);
}

void ShowTopicList(Viewer& viewer) {
  viewer.page_top = RunTopicList(viewer, viewer.page_top);
  ShowPagerPage(viewer);
  DrawPagerBar(viewer);
}

// One line further. The pane scrolls by a row where the line that leaves at the top and the
// one that comes in at the bottom each take one row; a long line that takes several makes the
// page be shown afresh from its new top.
void ScrollDown(Viewer& viewer) {
  int rows = viewer.screen.text_rows;
  LineExtent top = LineAt(viewer, viewer.page_top);
  LineExtent next = LineAt(viewer, viewer.page_bottom);
  uint32_t newTop = RowsBack(viewer, rows, next.next);
  if (top.rows > 1 || next.rows > 1 || newTop != top.next) {
    viewer.page_top = newTop;
    return ShowPagerPage(viewer);
  }
  viewer.page_bottom = ScrollNextLine(viewer, rows, viewer.page_bottom);
  viewer.page_top = newTop;
}

// One line back, scrolled by a row unless the line above takes several.
void ScrollUp(Viewer& viewer) {
  if (viewer.page_top == 0) return;
  uint32_t previous = PreviousLineStart(viewer, viewer.page_top);
  if (LineAt(viewer, previous).rows > 1) {
    viewer.page_top = previous;
    return ShowPagerPage(viewer);
  }
  viewer.page_top = ScrollPrevLine(viewer, viewer.page_top);
  viewer.page_bottom = RowsForward(viewer, viewer.screen.text_rows, viewer.page_top);
}

// A change of the screen's size: the pane and the bar are laid out again at the new size and
// the page is shown afresh from the same top line.
void Relayout(Viewer& viewer) {
  AdoptScreenSize(viewer);
  viewer.console.SetWindow(1, 1, viewer.screen.screen_cols, viewer.screen.text_rows);
  ShowPagerPage(viewer);
  DrawPagerBar(viewer);
}

// One key that followed a 0: the scan code decides.
void ScanKey(Viewer& viewer, uint8_t scan) {
  uint32_t end = viewer.help.text_length;
  int rows = viewer.screen.text_rows;
  switch (scan) {
    case kScanF1:
      return ShowTopicList(viewer);
    case kScanHome:
      if (viewer.page_top == 0) return;
      viewer.page_top = 0;
      return ShowPagerPage(viewer);
    case kScanEnd:
      if (viewer.page_bottom >= end) return;
      viewer.page_top = RowsBack(viewer, rows, end);
      return ShowPagerPage(viewer);
    case kScanPgUp:
      if (viewer.page_top == 0) return;
      viewer.page_top = RowsBack(viewer, rows - 1, viewer.page_top);
      return ShowPagerPage(viewer);
    case kScanPgDn:
      if (viewer.page_bottom >= end - 1) return;
      viewer.page_top = RowsForward(viewer, rows - 1, viewer.page_top);
      return ShowPagerPage(viewer);
    case kScanUp:
      return ScrollUp(viewer);
    case kScanDown:
      if (viewer.page_bottom < end - 1) ScrollDown(viewer);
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
  if (argc == 3) arguments.command_name = argv[2];
  return arguments;
}

uint8_t BarAttribute(uint8_t normal_attr) {
  return static_cast<uint8_t>(((normal_attr & 0x07) << 4) + ((normal_attr >> 4) & 0x0F));
}

void RunPager(Viewer& viewer) {
  uint32_t end = viewer.help.text_length;
  TextConsole& console = viewer.console;
  while (true) {
    HideCursor(viewer);
    uint8_t key = console.ReadKey();
    if (key == 0) {
      ScanKey(viewer, console.ReadKey());
    } else if (key == kEnter) {
      if (viewer.page_bottom < end) ScrollDown(viewer);
    } else if (key == kEscape || key == 'Q' || key == 'q') {
      return;
    }
  }
}

int RunGuida(const GuidaArguments& arguments, TextConsole& console) {
  Viewer viewer(console);
  ConsoleState saved_state = console.GetConsoleState();
  int width = saved_state.screenWidth, height = saved_state.screenHeight;
  std::vector<Cell> saved_screen(static_cast<size_t>(width) * height);
  console.ReadCells(1, 1, width, height, saved_screen.data());

  int cursorCol = saved_state.left + saved_state.cursorX - 1;
  int cursorRow = saved_state.top + saved_state.cursorY - 1;
  console.WriteStandardOutput(' ');
  Cell written;
  console.ReadCells(cursorCol, cursorRow, cursorCol, cursorRow, &written);
  viewer.screen.normal_attr = written.attribute;
  viewer.screen.bar_attr = BarAttribute(written.attribute);
  console.SetAttribute(viewer.screen.normal_attr);
  AdoptScreenSize(viewer);

  LoadHelpFile(LocateHelpFile(arguments.path).c_str(), viewer.help);
  viewer.page_top = 0;
  bool listDue = false;
  if (!arguments.command_name.empty()) {
    std::optional<uint32_t> found = FindTopic(viewer.help, arguments.command_name.c_str());
    if (found) viewer.page_top = *found;
    listDue = !found;
  }
  console.SetWindow(1, 1, viewer.screen.screen_cols, viewer.screen.text_rows);
  ShowPagerPage(viewer);
  DrawPagerBar(viewer);
  if (listDue) ShowTopicList(viewer);
  RunPager(viewer);

  console.SetAttribute(saved_state.attribute);
  console.SetWindow(saved_state.left, saved_state.top, saved_state.right, saved_state.bottom);
  console.WriteCells(1, 1, width, height, saved_screen.data());
  console.GotoXY(saved_state.cursorX, saved_state.cursorY);
  return 0;
}

}  // namespace guida
