// The progress line, driven by the time passed in: nothing before a second has passed or when
// nobody watches, at most ten drawings a second, cut to the terminal's width, and erased.

#include "platform/terminal/progress_line.h"

#include <gtest/gtest.h>

#include <string>

namespace dos {
namespace {

/// What the line handed to its output, each text in brackets ([] for an erasure).
class Captured {
 public:
  StatusOutput file() {
    return [this](const std::string& text) { text_ += "[" + text + "]"; };
  }
  std::string Text() const { return text_; }

 private:
  std::string text_;
};

TEST(ProgressLine, AppearsAfterASecondAtMostTenTimesASecondAndIsErased) {
  Captured out;
  {
    ProgressLine line(out.file(), true, 100.0, 80);
    line.Show(100.5, "too early");
    EXPECT_FALSE(line.Due(100.99));
    line.Show(101.0, "one");
    line.Show(101.05, "too soon");
    EXPECT_TRUE(line.Due(101.1));
    line.Show(101.1, "two");
    line.Clear();
    line.Clear();
  }
  EXPECT_EQ(out.Text(), "[one][two][]");
}

TEST(ProgressLine, NothingWhenNobodyWatchesAndErasedWhenItEnds) {
  Captured quiet;
  {
    ProgressLine line(quiet.file(), false, 0.0, 80);
    line.Show(5.0, "never");
    EXPECT_FALSE(line.Due(5.0));
  }
  EXPECT_EQ(quiet.Text(), "");
  Captured ended;
  {
    ProgressLine line(ended.file(), true, 0.0, 80);
    line.Show(2.0, "left behind");
  }
  EXPECT_EQ(ended.Text(), "[left behind][]");
}

TEST(ProgressLine, TextIsCutToTheWidthAndControlCharactersAreShownAsPlaceholders) {
  Captured out;
  ProgressLine line(out.file(), true, 0.0, 10);
  line.Show(1.0,
            "A\x1b[2J"
            "BCDEFGHIJKL");
  EXPECT_EQ(out.Text(), "[A?[2JBCDE]");
}

TEST(ProgressLine, BytesAndTimesAreShort) {
  struct {
    uint64_t bytes;
    const char* shown;
  } sizes[] = {{0, "0 bytes"},
               {1023, "1023 bytes"},
               {1024, "1.0 KiB"},
               {1536, "1.5 KiB"},
               {10 * 1024, "10 KiB"},
               {629145600, "600 MiB"},
               {uint64_t{3} << 30, "3.0 GiB"}};
  for (const auto& size : sizes) EXPECT_EQ(ShortBytes(size.bytes), size.shown) << size.bytes;
  EXPECT_EQ(ShortDuration(0), "0:00");
  EXPECT_EQ(ShortDuration(42.4), "0:42");
  EXPECT_EQ(ShortDuration(3723), "1:02:03");
  EXPECT_EQ(ShortDuration(-5), "0:00");
}

}  // namespace
}  // namespace dos
