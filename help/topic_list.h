#pragma once

// The topic list: the names of the help file's topics under a live preview of the text,
// chosen with the cursor keys or by typing the beginning of a name.

#include <cstdint>
#include <optional>
#include <string>

#include "help/viewer.h"

namespace guida {

inline constexpr int kTypedCapacity = 25;
inline constexpr int kSlotWidth = 20;

/// The state of an open topic list.
struct TopicList {
  explicit TopicList(Viewer& viewer) : viewer(viewer) {}
  Viewer& viewer;
  int K = 1;  // name columns
  int N = 0;  // names per column
  int W = 1;  // screen row where the topic window begins
  uint32_t entryPos = 0;
  uint32_t previewPos = 0;
  uint32_t shownPos = 0;  // what the preview rows show now
  int currentTopic = -1;
  std::string typedText;
  int promptX = 1, promptY = 1;  // window-relative, just after the prompt
};

/// Runs the topic list over the pager's page at `entryPos`; returns the position to show next
/// with the text pane as the window again.
[[nodiscard]] uint32_t RunTopicList(Viewer& viewer, uint32_t entryPos);

/// Computes K, N and W, clears the topic window, draws its bars, names and prompt.
void OpenTopicList(TopicList& list);

/// Draws topic `t` highlighted and brings the preview to its text; returns its position, or
/// `shown` for t = -1.
uint32_t MarkTopic(TopicList& list, int t, uint32_t shown);

/// Draws topic `t` plain and brings the preview to its text; returns as MarkTopic.
uint32_t UnmarkTopic(TopicList& list, int t, uint32_t shown);

/// Highlights the first topic in list order whose name begins with `s`; returns its position.
std::optional<uint32_t> SearchTopics(TopicList& list, const std::string& s);

/// Shows the text from `pos` in the preview rows above the topic window.
void RedrawPreview(TopicList& list, uint32_t pos);

/// Removes the last `k` typed characters from the text and the screen; returns the new length.
int EraseTyped(TopicList& list, int k);

/// The bar under an open list: the quit bar while nothing is typed, else the clear bar.
[[nodiscard]] const char* TopicListBar(bool typed);

}  // namespace guida
