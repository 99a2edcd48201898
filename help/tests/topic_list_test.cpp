/*
 * Checks the topic list by what it puts on the screen. A test calls Build for the text and topics,
 * queues its keys on the device and then calls Run, which comes back once Enter or Esc leaves the
 * list, so the keys must be queued first. The recorded frames are read afterwards: frame 0 is the
 * list as opened and frame k the screen after k keys, a resize counting as one. Run's result is a
 * text offset, compared with a topic's own or with the entry position.
 */
#include "help/topic_list.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "help/screen_primitives.h"
#include "help/tests/viewer_fixture.h"

namespace guida {
namespace {

constexpr uint8_t kHome = 0x47, kEnd = 0x4F, kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D;
const std::string kPrompt = "Which topic do you wish to see?  ";

struct TopicListTest : testing::Test {
  // Thirty intro lines, then per topic "about NAME" and three more lines.
  void Build(const std::vector<std::string>& names, int cols = 80, int rows = 25) {
    fixture = std::make_unique<ViewerFixture>(cols, rows);
    std::string text = NumberedLines(30, "intro ");
    std::vector<std::pair<std::string, uint32_t>> topics;
    for (const std::string& name : names) {
      // The offset is taken before the topic's text is added, so it points at the "about" line,
      // the first row of that topic's preview.
      topics.push_back({name, static_cast<uint32_t>(text.size())});
      text += "about " + name + "\r\n" + NumberedLines(3, name + " line ");
    }
    fixture->SetText(text);
    fixture->SetTopics(topics);
  }
  uint32_t Offset(int t) { return fixture->viewer.help.topics[t].offset; }
  // Shows the pager's page from `entry` and runs the list on the queued keys.
  uint32_t Run(uint32_t entry = 0) {
    Viewer& viewer = fixture->viewer;
    fixture->console.SetWindow(1, 1, viewer.screen.screenCols, viewer.screen.textRows);
    // RunTopicList takes the entry page as already on the screen and does not draw it at the
    // start, so it has to be shown here.
    ShowPage(viewer, viewer.screen.textRows, entry, 1, 1);
    return RunTopicList(viewer, entry);
  }
  MemoryDevice& device() { return fixture->device; }
  const Frame& frame(size_t k) { return fixture->device.frames.at(k); }
  // The highlighted characters on the name rows of frame k.
  std::string Highlight(size_t k, int firstRow, int lastRow) {
    std::string text;
    // The title bar is drawn in 0x70 too, so the row range must leave it out.
    for (int row = firstRow; row <= lastRow; ++row) text += FrameCellsIn(frame(k), row, 0x70);
    return text;
  }
  std::unique_ptr<ViewerFixture> fixture;
};

std::vector<std::string> Names(const char* format, int count, int first = 1) {
  std::vector<std::string> names;
  char name[22];
  for (int i = first; i < first + count; ++i) {
    std::snprintf(name, sizeof name, format, i);
    names.push_back(name);
  }
  return names;
}

std::string Slots(const std::vector<std::string>& names) {
  std::string row;
  // Pads each name to the list's 20-column slot, so a name may have at most 20 characters; a
  // longer one would make the pad count wrap around.
  for (const std::string& name : names) row += name + std::string(20 - name.size(), ' ');
  return row.erase(row.find_last_not_of(' ') + 1);
}

// With 24 text rows the names take rows 15 to 22 below the title on row 14. T10 is the second name
// of the second column, hence column 21 and row 3, counted within the list's window. The prompt is
// 33 characters long, which puts the cursor in column 34.
TEST_F(TopicListTest, ThirtyTopicsOnEightyByTwentyFiveStandInFourColumnsOfEight) {
  Build(Names("T%02d", 30));
  device().Key(27);
  EXPECT_EQ(Run(), 0u);
  const Frame& shown = frame(0);
  EXPECT_EQ(FrameRow(shown, 13), "intro 13");
  EXPECT_EQ(FrameRow(shown, 14), "Topics:");
  EXPECT_EQ(FrameCellsIn(shown, 14, 0x70), "Topics:" + std::string(72, ' '));
  EXPECT_EQ(FrameRow(shown, 15), Slots({"T01", "T09", "T17", "T25"}));
  EXPECT_EQ(FrameRow(shown, 20), Slots({"T06", "T14", "T22", "T30"}));
  EXPECT_EQ(FrameRow(shown, 22), Slots({"T08", "T16", "T24"}));
  EXPECT_EQ(FrameRow(shown, 23), "");
  EXPECT_EQ(FrameRow(shown, 24), "Which topic do you wish to see?");
  EXPECT_EQ(FrameRow(shown, 25), TopicListBar(false));
  EXPECT_EQ(shown.cursorCol, 34);
  EXPECT_EQ(shown.cursorRow, 24);
  const TopicRecord& t10 = fixture->viewer.help.topics[9];
  EXPECT_EQ(t10.column, 21);
  EXPECT_EQ(t10.row, 3);
  EXPECT_EQ(fixture->console.GetConsoleState().bottom, 24);
}

// Six topics give columns of two, on rows 21 and 22. The first Down takes P, Right goes from Q to
// S, and Down from S goes on to T at the top of the next column. The last Right finds no column
// beyond T, so T appears twice at the end of the path.
TEST_F(TopicListTest, ArrowsStepThroughTheListAndLeftRightStayOnTheRow) {
  Build({"P", "Q", "R", "S", "T", "U"});  // P Q | R S | T U
  for (uint8_t scan : {kDown, kDown, kRight, kDown, kDown, kLeft, kUp, kHome, kEnd, kUp, kRight}) {
    device().Scan(scan);
  }
  device().Key(13);
  EXPECT_EQ(Run(), Offset(4));
  std::string path;
  for (size_t k = 1; k <= 11; ++k) path += Highlight(k, 21, 22);
  EXPECT_EQ(path, "PQSTUSRPUTT");
  EXPECT_EQ(FrameRow(frame(11), 1), "about T");
}

TEST_F(TopicListTest, WithoutAHighlightUpTakesTheLastAndLeftOrRightDoNothing) {
  Build({"P", "Q", "R"});
  device().Scan(kLeft);
  device().Scan(kRight);
  device().Scan(kUp);
  device().Key(13);
  EXPECT_EQ(Run(), Offset(2));
  EXPECT_EQ(Highlight(2, 22, 22), "");
  EXPECT_EQ(Highlight(3, 22, 22), "R");
}

TEST_F(TopicListTest, EnterWithNothingHighlightedReturnsThePagersPosition) {
  Build({"P", "Q"});
  device().Key(13);
  EXPECT_EQ(Run(Offset(1)), Offset(1));
}

// Case is ignored and list order decides, so "ab" takes ABC before abd. The refused q leaves frame
// 3 equal to frame 2 apart from the bell, and the second backspace, which empties the text, also
// drops the highlight and brings the entry page back.
TEST_F(TopicListTest, TypeAheadHighlightsAndPreviewsAndRefusesWithTheBell) {
  Build({"ZED", "ABC", "abd"});
  device().Type("abq");
  device().Key(8);
  device().Key(8);
  device().Key(27);
  EXPECT_EQ(Run(), 0u);
  EXPECT_EQ(FrameRow(frame(2), 24), kPrompt + "ab");
  EXPECT_EQ(Highlight(2, 22, 22), "ABC");
  EXPECT_EQ(FrameRow(frame(2), 1), "about ABC");
  EXPECT_EQ(FrameRow(frame(2), 25), TopicListBar(true));
  EXPECT_EQ(frame(3).cells, frame(2).cells);
  EXPECT_EQ(device().beeps, 1);
  EXPECT_EQ(FrameRow(frame(4), 24), kPrompt + "a");
  EXPECT_EQ(Highlight(4, 22, 22), "ABC");
  EXPECT_EQ(FrameRow(frame(5), 24), "Which topic do you wish to see?");
  EXPECT_EQ(Highlight(5, 22, 22), "");
  EXPECT_EQ(FrameRow(frame(5), 1), "intro 1");
  EXPECT_EQ(FrameRow(frame(5), 25), TopicListBar(false));
}

// The Down after the first Esc lands on ZED, the first topic, which shows that clearing left no
// current topic behind.
TEST_F(TopicListTest, EscClearsTypedTextFirstAndLeavesOnTheSecondPress) {
  Build({"ZED", "ABC"});
  device().Key('a');
  device().Key(27);
  device().Scan(kDown);
  device().Key(27);
  EXPECT_EQ(Run(), 0u);
  EXPECT_EQ(Highlight(1, 22, 22), "ABC");
  EXPECT_EQ(Highlight(2, 22, 22), "");
  EXPECT_EQ(FrameRow(frame(2), 1), "intro 1");
  EXPECT_EQ(FrameRow(frame(2), 24), "Which topic do you wish to see?");
  EXPECT_EQ(FrameRow(frame(2), 25), TopicListBar(false));
  EXPECT_EQ(Highlight(3, 22, 22), "ZED");
}

// Here the pager already stands at ZED, so typing z does not change the preview position. Esc then
// leaves the highlight on ABC while the preview stays on ZED, and Enter returns the preview's
// position, not the highlighted topic's.
TEST_F(TopicListTest, EscAfterTypingThePagersOwnTopicKeepsTheFirstTopicHighlighted) {
  Build({"ABC", "ZED"});
  device().Key('z');
  device().Key(27);
  device().Key(13);
  EXPECT_EQ(Run(Offset(1)), Offset(1));
  EXPECT_EQ(Highlight(1, 22, 22), "ZED");
  EXPECT_EQ(Highlight(2, 22, 22), "ABC");
  EXPECT_EQ(FrameRow(frame(2), 1), "about ZED");
}

// With no name rows the list needs three rows, 22 to 24. No topic can match, so each typed letter
// is refused.
TEST_F(TopicListTest, WithNoTopicsTheListIsTitleBlankAndPromptAndEveryKeyBeeps) {
  Build({});
  device().Type("ab");
  device().Key(27);
  EXPECT_EQ(Run(), 0u);
  EXPECT_EQ(FrameRow(frame(2), 22), "Topics:");
  EXPECT_EQ(FrameRow(frame(2), 23), "");
  EXPECT_EQ(FrameRow(frame(2), 24), "Which topic do you wish to see?");
  EXPECT_EQ(device().beeps, 2);
}

// The resize is the third event, so frame 3 shows the new layout: 29 text rows less 6 name rows
// and 2 put the title on row 21. T10 is the first name that begins with T1.
TEST_F(TopicListTest, AResizeLaysTheListOutAgainKeepingTypedTextAndHighlight) {
  Build(Names("T%02d", 30));
  device().Type("T1");
  device().ResizeTo(100, 30);  // K 5, N 6, W 21
  device().Key(13);
  EXPECT_EQ(Run(), Offset(9));
  const Frame& resized = frame(3);
  EXPECT_EQ(FrameRow(resized, 21), "Topics:");
  EXPECT_EQ(FrameRow(resized, 22), Slots({"T01", "T07", "T13", "T19", "T25"}));
  EXPECT_EQ(FrameRow(resized, 29), kPrompt + "T1");
  EXPECT_EQ(Highlight(3, 22, 27), "T10");
  EXPECT_EQ(FrameRow(resized, 1), "about T10");
  EXPECT_EQ(FrameRow(resized, 30), TopicListBar(true));
}

// The 20 rows of four hold N000 to N079, so N090 has no place in the list. Typing still finds it,
// and its text appears in the single preview row above the title.
TEST_F(TopicListTest, TopicsBeyondTheRoomOnScreenAreStillReachedByTyping) {
  Build(Names("N%03d", 100, 0));  // 25 rows of 4 wanted, 20 fit
  device().Type("N09");
  device().Key(13);
  EXPECT_EQ(Run(), Offset(90));
  EXPECT_EQ(FrameRow(frame(0), 2), "Topics:");
  EXPECT_EQ(FrameRow(frame(0), 22), Slots({"N019", "N039", "N059", "N079"}));
  EXPECT_EQ(FrameRow(frame(3), 1), "about N090");
}

}  // namespace
}  // namespace guida
