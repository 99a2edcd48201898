/*
 * Checks the string helpers at their edges: empty text, null pointers, counts past the end and
 * overlapping matches.
 */
#include "lib/text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(TextTest, LastChar) {
  EXPECT_EQ(LastChar(""), '\0');
  EXPECT_EQ(LastChar("C:\\"), '\\');
  EXPECT_EQ(LastChar("A"), 'A');
}

TEST(TextTest, InsertText) {
  char text[32] = "NAME.TXT";
  InsertText(text, "C:\\");
  EXPECT_STREQ(text, "C:\\NAME.TXT");
  InsertText(text + 3, "");
  EXPECT_STREQ(text, "C:\\NAME.TXT");
  InsertText(nullptr, "X");
  InsertText(text, nullptr);
  EXPECT_STREQ(text, "C:\\NAME.TXT");
  char empty[8] = "";
  InsertText(empty, "AB");
  EXPECT_STREQ(empty, "AB");
}

// The text has 11 characters, so from offset 7 only four remain and the count of 99 is cut to
// them; offset 11 is the terminator, where nothing can be deleted.
TEST(TextTest, DeleteChars) {
  struct Case {
    int at;
    int n;
    const char* result;
  } cases[] = {{0, 3, "NAME.TXT"},
               {3, 4, "C:\\.TXT"},
               {7, 99, "C:\\NAME"},
               {0, 0, "C:\\NAME.TXT"},
               {11, 2, "C:\\NAME.TXT"}};
  for (const Case& c : cases) {
    char text[32] = "C:\\NAME.TXT";
    DeleteChars(text + c.at, c.n);
    EXPECT_STREQ(text, c.result) << c.at << "," << c.n;
  }
}

// "..." occurs at offsets 1 and 2, and the later start must win although the two overlap.
TEST(TextTest, FindLastAllowsOverlaps) {
  const char* text = "A....B";
  EXPECT_EQ(FindLast(text, "..."), text + 2);
  EXPECT_EQ(FindLast(text, "B"), text + 5);
  EXPECT_EQ(FindLast(text, "X"), nullptr);
  EXPECT_EQ(FindLast("", "..."), nullptr);
  EXPECT_EQ(FindLast("AB", "ABC"), nullptr);
  char writable[] = "\\A\\B\\";
  EXPECT_EQ(FindLast(writable, "\\"), writable + 4);
}

}  // namespace
