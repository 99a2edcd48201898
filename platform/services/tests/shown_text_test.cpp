// The one filter of what reaches the terminal, and the forms names are shown in.

#include "platform/services/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TerminalTextTest, ControlsAndWhatIsNoUtf8BecomeQuestionMarks) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"plain ASCII, digits 0-9 ~\n", "plain ASCII, digits 0-9 ~\n"},
      // The programs' own layout: columns, line ends, a progress line, a warning's bell.
      {"a\tb\r\n\aWarning\n", "a\tb\r\n\aWarning\n"},
      {std::string("N\0L", 3), "N?L"},
      {"\x01\x08\x0b\x0c\x1b[2J\x1f", "?????[2J?"},
      {"DEL\x7f", "DEL?"},
      // C1 controls, U+0080 to U+009F: CSI (U+009B) acts as ESC [ does on many terminals.
      {"\xc2\x80\xc2\x9b"
       "31m\xc2\x9f",
       "??31m?"},
      // Characters beyond them pass: Latin-1, box drawing, a BOM, the replacement character.
      {"\xc2\xa0\xc3\xa9 \xe2\x94\x80 \xef\xbb\xbf \xef\xbf\xbd \xf0\x9f\x98\x80",
       "\xc2\xa0\xc3\xa9 \xe2\x94\x80 \xef\xbb\xbf \xef\xbf\xbd \xf0\x9f\x98\x80"},
      // Bytes that are no UTF-8: each one alone, the rest of the text kept.
      {"Bad\xff name", "Bad? name"},
      {"\xc3(", "?("},
      {"cut \xe2\x94", "cut ??"},
      {"\xc0\xaf overlong", "?? overlong"},
      {"\xed\xa0\x80 surrogate", "??? surrogate"},
      {"\xf4\x90\x80\x80 beyond", "???? beyond"},
      {"\x80 lone", "? lone"},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::TerminalText(c.text), c.shown) << c.text;
}

TEST(ShownTextTest, NamesShowNoControlAtAll) {
  EXPECT_EQ(dos::ShownText("A\tB\nC\rD\aE\x1b\x7f\x01.TXT"), "A?B?C?D?E???.TXT");
  EXPECT_EQ(dos::ShownText("CAF\x90.TXT"), "CAF\x90.TXT");
  // In an argument 0x7F stands for a character the code page lacks, shown as such on its way.
  EXPECT_EQ(dos::ShownArgument("C:\\\x7f\x01.TXT"), "C:\\\x7f?.TXT");
}

}  // namespace
