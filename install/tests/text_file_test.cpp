// DOS text files: lines read without their line ends (CR LF, bare LF), Ctrl-Z as the end of
// the text, lines longer than a buffer in pieces, and every line written back with CR LF.

#include "install/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "testing/test_drive.h"

namespace {

using testing_support::DriveKind;
using testing_support::TestDrive;

// Keeps its own copy of the text, because the line buffer is overwritten by the next read. Whether
// a line end was present is not recorded here; the copied file shows it.
struct Piece {
  std::string text;
  bool first;
  bool last;
  bool operator==(const Piece&) const = default;
};

// Lets the test framework print pieces readably when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Piece& piece) {
  return out << "{\"" << piece.text << "\", " << piece.first << ", " << piece.last << "}";
}

class TextFile : public ::testing::Test {
 protected:
  // The drive member is built before SetUp, so its entry can be passed on. DOS paths such as
  // C:\TEXT.TXT work only after this start.
  void SetUp() override { ASSERT_EQ(dos::StartPlatform({.drives = drive.DrivesEntry()}), 0); }

  /// Every piece of `content` as ReadLine delivers it; copies them to C:\COPY.TXT as well.
  std::vector<Piece> ReadAll(const std::string& content) {
    drive.AddFile("TEXT.TXT", content);
    TextReader reader;
    TextWriter writer;
    EXPECT_EQ(reader.Open("C:\\TEXT.TXT"), 0);
    EXPECT_EQ(writer.Create("C:\\COPY.TXT"), 0);
    std::vector<Piece> pieces;
    // Room for the 255 characters of the longest piece and the terminating zero.
    char line[256];
    LinePiece piece;
    while (reader.ReadLine(line, piece) == 1) {
      pieces.push_back({line, piece.first, piece.last});
      EXPECT_EQ(writer.WriteLine(line, piece), 0);
    }
    // Closed by hand so that the results are checked, and so that the copy is finished before a
    // test reads it.
    EXPECT_EQ(reader.Close(), 0);
    EXPECT_EQ(writer.Close(), 0);
    return pieces;
  }

  TestDrive drive{DriveKind::kHost, 'C'};
};

TEST_F(TextFile, LinesComeWithoutTheirLineEndsAndGoBackWithCrLf) {
  struct Case {
    std::string content;
    std::vector<std::string> lines;
    std::string written;
  };
  // A CR without an LF is ordinary text, as in "B\r" at the end of the input. The Ctrl-Z literal
  // is split because "B" is a hexadecimal digit and would join the escape.
  const Case cases[] = {
      {"A\r\nB\r\n", {"A", "B"}, "A\r\nB\r\n"},
      {"A\nB\n", {"A", "B"}, "A\r\nB\r\n"},
      // A last line without a line end stays without one.
      {"A\r\nB", {"A", "B"}, "A\r\nB"},
      {"A\r\nB\r", {"A", "B\r"}, "A\r\nB\r"},
      {"\r\n\n", {"", ""}, "\r\n\r\n"},
      {"A\rB\r\n", {"A\rB"}, "A\rB\r\n"},
      {"A\r\n\x1a"
       "B\r\n",
       {"A"},
       "A\r\n"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    std::vector<Piece> expected;
    // These lines fit the buffer, so each arrives as a single piece that is both first and last.
    for (const std::string& line : c.lines) expected.push_back({line, true, true});
    EXPECT_EQ(ReadAll(c.content), expected) << c.content;
    EXPECT_EQ(drive.ReadFile("COPY.TXT"), c.written) << c.content;
  }
}

TEST_F(TextFile, LongLinesArriveInPiecesAndStayWhole) {
  // Exactly 255 characters still make one piece: the line end is consumed without taking room in
  // the buffer.
  std::string full(255, 'a');
  EXPECT_EQ(ReadAll(full + "\r\nB\r\n"),
            (std::vector<Piece>{{full, true, true}, {"B", true, true}}));
  EXPECT_EQ(drive.ReadFile("COPY.TXT"), full + "\r\nB\r\n");

  // 512 characters arrive as 255, 255 and 2. Just the last piece gets a line end when written, so
  // the copy is one line again.
  std::string longer = full + std::string(255, 'b') + "cc";
  EXPECT_EQ(ReadAll(longer + "\nD"), (std::vector<Piece>{{full, true, false},
                                                         {std::string(255, 'b'), false, false},
                                                         {"cc", false, true},
                                                         {"D", true, true}}));
  EXPECT_EQ(drive.ReadFile("COPY.TXT"), longer + "\r\nD");

  // A lone CR just past a full buffer opens the next piece.
  EXPECT_EQ(ReadAll(full + "\rX\r\n"),
            (std::vector<Piece>{{full, true, false}, {"\rX", false, true}}));
  EXPECT_EQ(drive.ReadFile("COPY.TXT"), full + "\rX\r\n");
}

TEST_F(TextFile, LineNumbersCountWholeLines) {
  drive.AddFile("TEXT.TXT", "A\r\n" + std::string(300, 'b') + "\r\nC\r\n");
  TextReader reader;
  ASSERT_EQ(reader.Open("C:\\TEXT.TXT"), 0);
  char line[256];
  LinePiece piece;
  std::vector<int> numbers;
  while (reader.ReadLine(line, piece) == 1) numbers.push_back(reader.LineNumber());
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 2, 3}));
}

TEST(LineCanGrow, KeepsEveryLineWithin255Characters) {
  std::string line(250, 'x');
  // 250 + 5 is exactly 255 and fits; one more does not. A piece of a split line may stay the same
  // or shrink but not grow, however short it is.
  EXPECT_TRUE(LineCanGrow(line.c_str(), {true, true}, 5));
  EXPECT_FALSE(LineCanGrow(line.c_str(), {true, true}, 6));
  EXPECT_TRUE(LineCanGrow(line.c_str(), {true, false}, 0));
  EXPECT_TRUE(LineCanGrow("short", {true, false}, -2));
  EXPECT_FALSE(LineCanGrow("short", {true, false}, 1));
  EXPECT_FALSE(LineCanGrow("short", {false, true}, 1));
}

}  // namespace
