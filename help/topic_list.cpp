/*
 * Lets the user pick a help topic with the cursor keys or by typing the start of its name, with
 * the topic's text previewed above the list. RunTopicList lays out the screen, then reads keys and
 * hands them to helpers that change the shared TopicList. In it previewPos is the position Enter
 * returns, shownPos the one last drawn, and entryPos the one Esc goes back to. Drawing helpers put
 * the cursor back where they found it, because it marks the end of the typed text.
 */
#include "help/topic_list.h"

#include <algorithm>

#include "help/screen_primitives.h"

namespace guida {

namespace {

constexpr const char* kTitleBar = "Topics:";
constexpr const char* kPrompt = "Which topic do you wish to see?  ";
constexpr const char kQuitBar[] =
    " ESC to Quit Topics    ENTER to Select Topic    Del BkSpc Home End \x18\x19\x1B\x1A";
constexpr const char kClearBar[] =
    " ESC to Clear Topic    ENTER to Select Topic    Del BkSpc Home End \x18\x19\x1B\x1A";

constexpr uint8_t kScanHome = 0x47, kScanEnd = 0x4F, kScanUp = 0x48, kScanDown = 0x50,
                  kScanLeft = 0x4B, kScanRight = 0x4D;
constexpr uint8_t kBackspace = 8, kEnter = 13, kEscape = 27;

TopicRecord& Topic(TopicList& list, int t) {
  return list.viewer.help.topics[t];
}

int LastTopic(const HelpFile& help) {
  int last = -1;
  for (int t = help.firstTopic; t >= 0; t = help.topics[t].next) last = t;
  return last;
}

// Links run forward only, so the predecessor is found by walking from the start. The result is -1
// for the first topic.
int PreviousTopic(const HelpFile& help, int t) {
  for (int p = help.firstTopic; p >= 0; p = help.topics[p].next) {
    if (help.topics[p].next == t) return p;
  }
  return -1;
}

// The nearest topic before (step -20) or after (step +20) `t` in list order on the same row
// and in the neighbouring column, or -1.
int Neighbour(const HelpFile& help, int t, int step) {
  const TopicRecord& from = help.topics[t];
  int found = -1;
  bool before = true;
  for (int p = help.firstTopic; p >= 0; p = help.topics[p].next) {
    if (p == t) {
      before = false;
      continue;
    }
    const TopicRecord& other = help.topics[p];
    // A topic with row 0 has no place on the screen and therefore no neighbour.
    bool fits = other.row == from.row && other.column == from.column + step && from.row != 0;
    if (!fits) continue;
    // Going left, the last match before t wins; going right, the first one after it ends the
    // search.
    if (step < 0 && before) found = p;
    if (step > 0 && !before) return p;
  }
  return found;
}

// Redraws a name with or without the highlight and previews its text unless `shown` is already its
// offset. Returns the position now previewed; for t = -1 that is `shown`, unchanged, so callers
// need not check for a missing topic.
uint32_t DrawName(TopicList& list, int t, uint32_t shown, bool highlight) {
  if (t < 0) return shown;
  TextConsole& console = list.viewer.console;
  const TopicRecord& topic = Topic(list, t);
  int x = console.WhereX(), y = console.WhereY();
  // A name that found no place on a screen too small for the whole list is not drawn.
  if (topic.row != 0) {
    console.GotoXY(topic.column, topic.row);
    if (highlight) console.SetAttribute(list.viewer.screen.barAttr);
    console.WriteString(topic.name);
    console.SetAttribute(list.viewer.screen.normalAttr);
  }
  uint32_t pos = topic.offset;
  if (pos != shown) RedrawPreview(list, pos);
  console.GotoXY(x, y);
  return pos;
}

void DrawKeyBar(TopicList& list) {
  const ScreenValues& screen = list.viewer.screen;
  DrawBar(list.viewer, TopicListBar(!list.typedText.empty()), 1, screen.textRows + 1,
          screen.screenCols, screen.textRows + 1);
}

// The longer text is searched for before it is accepted, so typedText is either empty or the
// beginning of some topic's name. A refused character rings the bell and leaves text and highlight
// as they were.
void TypeCharacter(TopicList& list, uint8_t character) {
  std::optional<uint32_t> pos = SearchTopics(list, list.typedText + static_cast<char>(character));
  if (!pos) {
    list.viewer.console.WriteChar(7);
    return;
  }
  list.typedText += static_cast<char>(character);
  list.viewer.console.WriteChar(character);
  if (*pos != list.previewPos) {
    list.previewPos = *pos;
    RedrawPreview(list, *pos);
  }
}

// The shorter text can match an earlier topic: with ABC before abd, going from "abd" to "ab" moves
// the highlight to ABC. Once the text is empty, the highlight goes and the preview returns to the
// entry position.
void Backspace(TopicList& list) {
  EraseTyped(list, 1);
  uint32_t pos = SearchTopics(list, list.typedText).value_or(list.entryPos);
  if (list.typedText.empty()) {
    UnmarkTopic(list, list.currentTopic, list.previewPos);
    list.currentTopic = -1;
    pos = list.entryPos;
  }
  if (pos != list.previewPos) {
    list.previewPos = pos;
    RedrawPreview(list, pos);
  }
}

void ClearTyped(TopicList& list) {
  EraseTyped(list, static_cast<int>(list.typedText.size()));
  SearchTopics(list, "");
  // When the typed topic is the one the pager came from, the two positions are equal and the
  // highlight set by the search stays.
  if (list.previewPos != list.entryPos) {
    UnmarkTopic(list, list.currentTopic, list.previewPos);
    list.currentTopic = -1;
    RedrawPreview(list, list.entryPos);
  }
  list.previewPos = list.entryPos;
}

// In an empty list t is -1; nothing is drawn then and previewPos keeps its value.
void MoveTo(TopicList& list, int t) {
  UnmarkTopic(list, list.currentTopic, list.previewPos);
  list.currentTopic = t;
  list.previewPos = MarkTopic(list, t, list.previewPos);
}

// A cursor key; the moves whose condition does not hold do nothing.
void MoveKey(TopicList& list, uint8_t scan) {
  const HelpFile& help = list.viewer.help;
  int current = list.currentTopic;
  switch (scan) {
    case kScanHome:
      list.previewPos = UnmarkTopic(list, current, list.previewPos);
      list.currentTopic = help.firstTopic;
      list.previewPos = MarkTopic(list, list.currentTopic, list.previewPos);
      return;
    case kScanEnd:
      return MoveTo(list, LastTopic(help));
    case kScanUp:
      // This also covers the empty list, where both values are -1.
      if (current == help.firstTopic) return;
      return MoveTo(list, current < 0 ? LastTopic(help) : PreviousTopic(help, current));
    case kScanDown:
      if (current < 0) return MoveTo(list, help.firstTopic);
      if (help.topics[current].next != -1) MoveTo(list, help.topics[current].next);
      return;
    case kScanLeft:
    case kScanRight: {
      if (current < 0) return;
      int neighbour = Neighbour(help, current, scan == kScanLeft ? -kSlotWidth : kSlotWidth);
      if (neighbour >= 0) MoveTo(list, neighbour);
      return;
    }
  }
}

// After a change of the screen's size: the list laid out afresh, typed text and highlight kept.
void Relayout(TopicList& list) {
  // The layout is computed from screenCols and textRows, so the new size must be taken over first.
  AdoptScreenSize(list.viewer);
  OpenTopicList(list);
  list.viewer.console.WriteString(list.typedText.c_str());
  if (list.currentTopic >= 0) {
    // Passing the topic's own offset as the shown one keeps MarkTopic from drawing a preview; the
    // call below draws it once, at previewPos.
    MarkTopic(list, list.currentTopic, Topic(list, list.currentTopic).offset);
  }
  RedrawPreview(list, list.previewPos);
}

}  // namespace

const char* TopicListBar(bool typed) {
  return typed ? kClearBar : kQuitBar;
}

void OpenTopicList(TopicList& list) {
  Viewer& viewer = list.viewer;
  const ScreenValues& screen = viewer.screen;
  TextConsole& console = viewer.console;
  // At least one column, even on a screen narrower than a slot, because K is the divisor below.
  list.K = std::max(1, screen.screenCols / kSlotWidth);
  int count = viewer.help.topicCount;
  // Only as many names per column as leave one preview row; the rest are reached by typing.
  list.N = std::min(count / list.K + (count % list.K ? 1 : 0), std::max(0, screen.textRows - 4));
  // The title, N name rows, a blank row and the prompt fill N + 3 rows ending at textRows. With 24
  // text rows and N = 8, W is 14 and rows 1 to 13 are left for the preview.
  list.W = screen.textRows - list.N - 2;
  console.SetWindow(1, list.W, screen.screenCols, screen.textRows);
  console.ClearWindow();
  DrawBar(viewer, kTitleBar, 1, list.W, screen.screenCols, list.W);
  DrawKeyBar(list);
  int t = viewer.help.firstTopic;
  for (int j = 0; j < list.K; ++j) {
    // t moves along the chain across both loops, so names run down one column and go on at the top
    // of the next.
    for (int r = 0; r < list.N && t >= 0; ++r, t = viewer.help.topics[t].next) {
      TopicRecord& topic = viewer.help.topics[t];
      topic.column = static_cast<int16_t>(kSlotWidth * j + 1);
      // Row 1 of the window is the title bar, so names start at row 2.
      topic.row = static_cast<int16_t>(r + 2);
      console.GotoXY(topic.column, topic.row);
      console.WriteString(topic.name);
    }
  }
  // Row 0 marks the names left over. It has to be written on each layout, since a larger screen
  // may have given them a place before.
  for (; t >= 0; t = viewer.help.topics[t].next) {
    viewer.help.topics[t].column = viewer.help.topics[t].row = 0;
  }
  console.GotoXY(1, list.N + 3);
  console.WriteString(kPrompt);
  list.promptX = console.WhereX();
  list.promptY = console.WhereY();
}

// The caller must already have entryPos's page on the screen: shownPos starts out equal to it, so
// nothing draws the preview before the first key.
uint32_t RunTopicList(Viewer& viewer, uint32_t entryPos) {
  TopicList list(viewer);
  OpenTopicList(list);
  list.entryPos = list.previewPos = list.shownPos = entryPos;
  TextConsole& console = viewer.console;
  while (true) {
    // Unmarking a topic on the way to another can bring its text into the preview; what the
    // preview shows is always previewPos.
    if (list.shownPos != list.previewPos) RedrawPreview(list, list.previewPos);
    DrawKeyBar(list);
    uint8_t key = console.ReadKey();
    if (key >= 0x20 && key <= 0x7E) {
      // At full capacity further characters are dropped without a bell.
      if (list.typedText.size() < kTypedCapacity) TypeCharacter(list, key);
      continue;
    }
    if (key == 0) {
      uint8_t scan = console.ReadKey();
      if (scan == kScanResize) Relayout(list);
      MoveKey(list, scan);
      continue;
    }
    if (key == kBackspace && !list.typedText.empty()) Backspace(list);
    if (key == kEnter || (key == kEscape && list.typedText.empty())) {
      uint32_t pos = key == kEnter ? list.previewPos : list.entryPos;
      // Both ways out give the pager its full text window back, without the key bar's row.
      console.SetWindow(1, 1, viewer.screen.screenCols, viewer.screen.textRows);
      return pos;
    }
    // Esc gets here only with typed text; with none it has returned above.
    if (key == kEscape) ClearTyped(list);
  }
}

uint32_t MarkTopic(TopicList& list, int t, uint32_t shown) {
  return DrawName(list, t, shown, true);
}

uint32_t UnmarkTopic(TopicList& list, int t, uint32_t shown) {
  return DrawName(list, t, shown, false);
}

// Moves the highlight to the first topic in list order whose name begins with `s` and returns its
// offset. Without a match the highlight stays where it is. previewPos is left for the caller to
// update.
std::optional<uint32_t> SearchTopics(TopicList& list, const std::string& s) {
  TextConsole& console = list.viewer.console;
  int x = console.WhereX(), y = console.WhereY();
  const HelpFile& help = list.viewer.help;
  std::optional<uint32_t> found;
  for (int t = help.firstTopic; t >= 0; t = help.topics[t].next) {
    if (!NameBeginsWith(help.topics[t].name, s.c_str())) continue;
    found = help.topics[t].offset;
    UnmarkTopic(list, list.currentTopic, *found);
    list.currentTopic = t;
    MarkTopic(list, t, *found);
    break;
  }
  console.GotoXY(x, y);
  return found;
}

void RedrawPreview(TopicList& list, uint32_t pos) {
  // With W below 2 there is no row above the title to draw in.
  if (list.W < 2) return;
  TextConsole& console = list.viewer.console;
  const ScreenValues& screen = list.viewer.screen;
  // SetWindow moves the cursor to the window's corner, so the position is saved here and restored
  // once the list's window is back.
  int x = console.WhereX(), y = console.WhereY();
  console.SetWindow(1, 1, screen.screenCols, list.W - 1);
  ShowPage(list.viewer, list.W - 1, pos, 1, 1);
  list.shownPos = pos;
  console.SetWindow(1, list.W, screen.screenCols, screen.textRows);
  console.GotoXY(x, y);
}

// Removes the last k typed characters; k must not exceed the length, and the cursor must stand at
// the end of the text. For "abc" and k = 1 a blank covers the c, then "ab" is written again from
// the prompt, which leaves the cursor right after the b.
int EraseTyped(TopicList& list, int k) {
  TextConsole& console = list.viewer.console;
  list.typedText.resize(list.typedText.size() - k);
  console.GotoXY(console.WhereX() - k, console.WhereY());
  console.WriteString(std::string(k, ' ').c_str());
  console.GotoXY(list.promptX, list.promptY);
  console.WriteString(list.typedText.c_str());
  return static_cast<int>(list.typedText.size());
}

}  // namespace guida
