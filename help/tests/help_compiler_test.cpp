/*
 * Compiles small help sources in memory and checks either the bytes that come out or the error
 * reported. Decode splits the bytes into header, topic records and text. ListOrder then follows
 * the links between the records, so a test can tell the order topics are stored in from the order
 * they are listed in. The refusal cases check each message together with the source line it is
 * reported for.
 */
#include "help/help_compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help/topic_record.h"

namespace guida {
namespace {

struct Compiled {
  int topicCount = 0;
  int firstTopic = 0;
  std::vector<TopicRecord> topics;
  std::string text;
};

// Reads two little-endian 16-bit numbers, then 32-byte records, then text up to the end. It checks
// no lengths, so the tests assert that compiling succeeded before they call it.
Compiled Decode(const std::string& file) {
  Compiled c;
  auto bytes = reinterpret_cast<const uint8_t*>(file.data());
  c.topicCount = static_cast<int16_t>(bytes[0] | bytes[1] << 8);
  // The cast restores the sign: bytes FF FF become -1, which ListOrder takes as the end of the
  // list.
  c.firstTopic = static_cast<int16_t>(bytes[2] | bytes[3] << 8);
  for (int t = 0; t < c.topicCount; ++t) c.topics.push_back(DecodeTopicRecord(bytes + 4 + 32 * t));
  c.text = file.substr(4 + 32 * c.topicCount);
  return c;
}

std::vector<std::string> ListOrder(const Compiled& c) {
  std::vector<std::string> names;
  for (int t = c.firstTopic; t >= 0; t = c.topics[t].next) names.push_back(c.topics[t].name);
  return names;
}

TEST(HelpCompiler, WritesRecordsInSourceOrderAndLinesWithCrLf) {
  std::string out;
  CompileError error;
  ASSERT_TRUE(
      CompileHelpSource("Intro\n.topic ONE\nfirst\r\n.topic TWO\n\tx\n..dot\n", out, error));
  Compiled c = Decode(out);
  EXPECT_EQ(c.topicCount, 2);
  // The bare LF and the CR LF both come out as one CR LF, the tab becomes eight spaces, and a
  // leading double dot yields a line that starts with one dot.
  EXPECT_EQ(c.text, "Intro\r\nfirst\r\n        x\r\n.dot\r\n");
  EXPECT_STREQ(c.topics[0].name, "ONE");
  EXPECT_EQ(c.topics[0].offset, 7u);
  EXPECT_STREQ(c.topics[1].name, "TWO");
  // "Intro" and "first" each take 5 characters plus CR LF, so the topics start at 7 and 14.
  EXPECT_EQ(c.topics[1].offset, 14u);
  EXPECT_EQ(ListOrder(c), (std::vector<std::string>{"ONE", "TWO"}));
}

TEST(HelpCompiler, OrderLinesPutTopicsFirstAndTheRestFollowInSourceOrder) {
  std::string out;
  CompileError error;
  ASSERT_TRUE(
      CompileHelpSource(".order C\n.rem note\n.order a\n.topic A\na\n.topic B\nb\n"
                        ".topic C\nc\n.topic D\nd\n",
                        out, error));
  Compiled c = Decode(out);
  // The order lines change the links alone; the records stay in source order, so A is still stored
  // first.
  EXPECT_STREQ(c.topics[0].name, "A");
  EXPECT_EQ(ListOrder(c), (std::vector<std::string>{"C", "A", "B", "D"}));
}

TEST(HelpCompiler, RefusesBadSourcesWithTheLineNumber) {
  std::string hundredOne;
  for (int i = 0; i <= 100; ++i) hundredOne += ".topic T" + std::to_string(i) + "\ntext\n";
  struct Case {
    std::string source;
    int line;
    std::string message;
  };
  std::vector<Case> cases = {
      {"x\n.topic ABCDEFGHIJKLMNOPQRSTUV\ny\n", 2, "topic name longer than 21 characters"},
      {"x\n.topic\n", 2, "a topic needs one name of one word"},
      {"x\n.topic A B\n", 2, "a topic needs one name of one word"},
      {".topic A\nx\n.topic a\ny\n", 3, "topic a is defined twice"},
      {hundredOne, 201, "more than 100 topics"},
      {"", 1, "the help text is empty"},
      {".rem only\n.topic A\n", 2, "the help text is empty"},
      {"x\n.topic LAST\n", 2, "topic LAST has no text"},
      {"x\n.bold y\n", 2, "unknown directive .bold"},
      {".order NONE\n.topic A\nx\n", 1, "no topic NONE"},
      {".order A A\n.topic A\nx\n", 1, "topic A is ordered twice"},
  };
  for (const Case& c : cases) {
    std::string out;
    CompileError error;
    EXPECT_FALSE(CompileHelpSource(c.source, out, error)) << c.message;
    EXPECT_EQ(error.line, c.line) << c.message;
    EXPECT_EQ(error.message, c.message);
  }
}

TEST(HelpCompiler, TakesANameOfTwentyOneCharacters) {
  std::string out;
  CompileError error;
  // A to U is 21 letters, the longest name accepted; the first refusal case above adds a V and
  // fails.
  ASSERT_TRUE(CompileHelpSource(".topic ABCDEFGHIJKLMNOPQRSTU\nx\n", out, error));
  EXPECT_STREQ(Decode(out).topics[0].name, "ABCDEFGHIJKLMNOPQRSTU");
}

}  // namespace
}  // namespace guida
