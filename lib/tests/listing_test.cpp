/*
 * Checks the text of listing lines and the digit grouping used for numbers. Entries are built by
 * hand from calendar values, printed to captured standard output and compared character for
 * character, so a shift of one column fails.
 */
#include "lib/listing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/walker.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Packs date and time into the two 16-bit words of an entry: 5 January 1993 is 13 * 512 + 32 + 5 =
// 6693. Seconds lose their lowest bit, which is why 9:05:59 is listed as 9:05:58. The name has to
// fit the entry's own array.
FoundEntry Entry(const char* name, uint8_t attribute, uint64_t size, int year, int month, int day,
                 int hours, int minutes, int seconds) {
  FoundEntry entry;
  entry.attribute = attribute;
  entry.size = size;
  entry.date = static_cast<uint16_t>((year - 1980) * 512 + month * 32 + day);
  entry.time = static_cast<uint16_t>(hours * 2048 + minutes * 32 + seconds / 2);
  std::strcpy(entry.name, name);
  return entry;
}

std::string Listed(const FoundEntry& entry, const char* suffix = "\n") {
  CaptureStdout();
  PrintListingLine(entry, suffix);
  return GetCapturedStdout();
}

TEST(GroupDigitsTest, CommasBetweenGroupsOfThree) {
  struct Case {
    uint64_t value;
    const char* text;
  } cases[] = {{0, "0"},
               {999, "999"},
               {1000, "1,000"},
               {1234, "1,234"},
               {1000000, "1,000,000"},
               {4294967295u, "4,294,967,295"},
               {4294967296u, "4,294,967,296"},
               {UINT64_MAX, "18,446,744,073,709,551,615"}};
  for (const Case& c : cases) EXPECT_STREQ(GroupDigits(c.value), c.text) << c.value;
}

// The text fills one column less than the width, so 13 puts `0` after 11 spaces. A longer number
// is printed whole rather than cut: 4,294,967,295 takes 13 characters, and 1,234 ignores a width
// of 2.
TEST(GroupDigitsTest, PaddedToWidthLessOne) {
  EXPECT_STREQ(GroupDigitsPadded(0, 13), "           0");
  EXPECT_STREQ(GroupDigitsPadded(1234, 13), "       1,234");
  EXPECT_STREQ(GroupDigitsPadded(4294967295u, 13), "4,294,967,295");
  EXPECT_STREQ(GroupDigitsPadded(7, 40), "             7");  // width counts as 15
  EXPECT_STREQ(GroupDigitsPadded(1234, 2), "1,234");
}

// The last five columns stand for A, V, S, H and R, so 0x21 shows as `A   R` and 0x06 as `  SH `.
// A directory has no letter there; it is marked by a backslash after its name and `<DIR>` in place
// of the size.
TEST(PrintListingLineTest, ExactColumns) {
  struct Case {
    FoundEntry entry;
    const char* line;
  } cases[] = {
      {Entry("README.TXT", 0x21, 1234, 1993, 1, 5, 14, 7, 32),
       "README.TXT           1,234  1-05-93  14:07:32 A   R\n"},
      {Entry("SUB", 0x10, 0, 1993, 1, 5, 14, 7, 32),
       "SUB\\              <DIR>     1-05-93  14:07:32      \n"},
      {Entry("IO.SYS", 0x06, 0, 2001, 12, 31, 9, 5, 59),
       "IO.SYS                   0 12-31-01   9:05:58   SH \n"},
      {Entry("BIG.DAT", 0x20, 4294967295u, 2000, 2, 29, 0, 0, 0),
       "BIG.DAT       4,294,967,295  2-29-00   0:00:00 A    \n"},
      {Entry("VOLUME", 0x08, 0, 1980, 1, 1, 0, 0, 0),
       "VOLUME                   0  1-01-80   0:00:00  V   \n"},
      // Control characters from a damaged or foreign image never reach the terminal.
      {Entry("A\x1B[2JB.\a\b", 0x20, 7, 1993, 1, 5, 14, 7, 32),
       "A?[2JB.??                7  1-05-93  14:07:32 A    \n"},
      {Entry("D\x7F\x01", 0x10, 0, 1993, 1, 5, 14, 7, 32),
       "D??\\              <DIR>     1-05-93  14:07:32      \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Listed(c.entry), c.line) << c.entry.name;
  // The columns take 51 characters and the suffix, newline included, adds 8; the suffix replaces
  // the default newline.
  EXPECT_EQ(Listed(cases[0].entry, " copied\n").size(), 51u + 8u);
}

}  // namespace
