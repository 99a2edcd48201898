/*
 * Checks the glyph ScreenGlyph gives for control bytes, ASCII, 0x7F and the upper half, first in
 * the code page in force at the start and then in 850. The selected page is state that outlives
 * each call, so 437 is selected again at the end.
 */
#include "platform/terminal/terminal.h"

#include <gtest/gtest.h>

#include "platform/services/code_page.h"

namespace dos {
namespace {

TEST(ScreenGlyph, ShowsEveryByteAsItsPcGlyph) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  };
  for (Case c : {Case{0x00, U' '},  {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0A, U'\u25D9'},
                 {0x0D, U'\u266A'}, {0x18, U'\u2191'}, {0x19, U'\u2193'}, {0x1A, U'\u2192'},
                 {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {'A', U'A'},
                 {'~', U'~'},       {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0xB3, U'\u2502'},
                 {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'},
                 {0xFF, U'\u00A0'}}) {
    EXPECT_EQ(ScreenGlyph(c.byte), c.glyph) << int(c.byte);
  }
  // The loop stops before 0x7F, which shows as a house and not as its own code.
  for (int byte = 0x20; byte < 0x7F; ++byte) EXPECT_EQ(ScreenGlyph(byte), char32_t(byte));
  // Code page 850 has its own upper half; the control glyphs are the PC's in both.
  ASSERT_TRUE(SelectCodePage(850));
  EXPECT_EQ(ScreenGlyph(0x01), U'\u263A');
  // Byte 0x9B differs between the two pages, which proves that the glyph follows the selection.
  EXPECT_EQ(ScreenGlyph(0x9B), U'\u00F8');
  EXPECT_EQ(ScreenGlyph(0xB5), U'\u00C1');
  EXPECT_EQ(ScreenGlyph(0xD5), U'\u0131');
  ASSERT_TRUE(SelectCodePage(437));
  EXPECT_EQ(ScreenGlyph(0x9B), U'\u00A2');
}

}  // namespace
}  // namespace dos
