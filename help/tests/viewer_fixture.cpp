/*
 * Sets up a viewer on an in-memory screen and turns character cells back into strings that a test
 * can compare. SetText and SetTopics fill the viewer's help data directly, in place of a help
 * file. The reading functions come in two kinds: those taking a console show its present cells,
 * those taking a frame show a recorded screen. Rows and columns count from 1 in both.
 */
#include "help/tests/viewer_fixture.h"

#include <cstring>

namespace guida {

ViewerFixture::ViewerFixture(int cols, int rows)
    : device(cols, rows), console(device), viewer(console) {
  // The bottom screen row stays outside the text rows; the topic list draws its key bar there.
  viewer.screen.textRows = rows - 1;
  viewer.screen.screenCols = cols;
}

void ViewerFixture::SetText(const std::string& text) {
  HelpFile& help = viewer.help;
  help.textLength = static_cast<uint32_t>(text.size());
  help.textBuffer.reset(new uint8_t[text.size()]);
  std::memcpy(help.textBuffer.get(), text.data(), text.size());
  // helpText points into textBuffer, so it must be set again each time the buffer is replaced.
  help.helpText = help.textBuffer.get();
}

void ViewerFixture::SetTopics(const std::vector<std::pair<std::string, uint32_t>>& topics,
                              const std::vector<int>& order) {
  HelpFile& help = viewer.help;
  help.topicCount = static_cast<int16_t>(topics.size());
  for (size_t t = 0; t < topics.size(); ++t) {
    TopicRecord& record = help.topics[t];
    // Clearing the record first leaves its last name byte zero, so a name cut off at
    // kTopicNameSize - 1 characters is still terminated.
    record = TopicRecord{};
    std::strncpy(record.name, topics[t].first.c_str(), kTopicNameSize - 1);
    record.offset = topics[t].second;
  }
  help.firstTopic = order.empty() ? -1 : static_cast<int16_t>(order[0]);
  for (size_t i = 0; i < order.size(); ++i) {
    // Links are indexes and -1 ends the chain: order {2, 0} gives firstTopic 2, then topic 2 links
    // to 0 and topic 0 to -1.
    help.topics[order[i]].next = i + 1 < order.size() ? static_cast<int16_t>(order[i + 1]) : -1;
  }
}

void ViewerFixture::SetTopics(const std::vector<std::pair<std::string, uint32_t>>& topics) {
  std::vector<int> order;
  for (size_t t = 0; t < topics.size(); ++t) order.push_back(static_cast<int>(t));
  SetTopics(topics, order);
}

std::string NumberedLines(int count, const std::string& prefix) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += prefix + std::to_string(i) + "\r\n";
  return text;
}

std::string CellsText(const TextConsole& console, int row, int from, int to) {
  std::string text;
  for (int col = from; col <= to; ++col) text += static_cast<char>(console.At(col, row).character);
  return text;
}

std::string RowText(const TextConsole& console, int row) {
  std::string text = CellsText(console, row, 1, console.Width());
  return text.erase(text.find_last_not_of(' ') + 1);
}

std::vector<std::string> ScreenText(const TextConsole& console) {
  std::vector<std::string> rows;
  for (int row = 1; row <= console.Height(); ++row) rows.push_back(RowText(console, row));
  return rows;
}

std::string FrameRow(const Frame& frame, int row) {
  std::string text;
  for (int col = 1; col <= frame.cols; ++col) {
    // Cells lie row by row from index 0, so row 2, column 3 of an 80-column frame is cell 82.
    text += static_cast<char>(frame.cells[(row - 1) * frame.cols + col - 1].character);
  }
  return text.erase(text.find_last_not_of(' ') + 1);
}

std::string FrameCellsIn(const Frame& frame, int row, uint8_t attribute) {
  std::string text;
  for (int col = 1; col <= frame.cols; ++col) {
    const Cell& cell = frame.cells[(row - 1) * frame.cols + col - 1];
    // Matching cells are joined without gaps, so separate stretches of the same attribute on one
    // row run together.
    if (cell.attribute == attribute) text += static_cast<char>(cell.character);
  }
  return text;
}

}  // namespace guida
