// The escape sequences of keys, decoded from their bytes: when a sequence is whole, and the key
// it stands for.

#include "platform/terminal/escape_sequence.h"

#include <gtest/gtest.h>

#include <string>

namespace dos {
namespace {

TEST(EscapeSequence, KeysInTheirCommonForms) {
  struct Case {
    std::string rest;  // what follows the Esc
    uint8_t scan;
  } cases[] = {
      {"[A", 0x48},
      {"OA", 0x48},
      {"[1;5A", 0x48},
      {"[B", 0x50},
      {"OB", 0x50},
      {"[1;2B", 0x50},
      {"[C", 0x4D},
      {"OC", 0x4D},
      {"[D", 0x4B},
      {"[1;3D", 0x4B},
      {"[H", 0x47},
      {"OH", 0x47},
      {"[1~", 0x47},
      {"[7~", 0x47},
      {"[1;5H", 0x47},
      {"[F", 0x4F},
      {"OF", 0x4F},
      {"[4~", 0x4F},
      {"[8~", 0x4F},
      {"[5~", 0x49},
      {"[5;5~", 0x49},
      {"[6~", 0x51},
      {"[2~", 0x52},
      {"[3~", 0x53},
      {"OP", 0x3B},
      {"OS", 0x3E},
      {"[11~", 0x3B},
      {"[15~", 0x3F},
      {"[17~", 0x40},
      {"[21~", 0x44},
      {"[[A", 0x3B},
      {"[[E", 0x3F},
      {"[1;2P", 0x3B},
      // No key of a DOS program: ignored.
      {"[999~", 0},
      {"[200~", 0},
      {"[M !!", 0},
      {"[<0;10;5M", 0},
      {"[?1;2c", 0},
      {"[12;40R", 0},
      {"[16~", 0},
      {"q", 0},
      {"x", 0},
      {"[Z", 0},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SequenceComplete(c.rest)) << c.rest;
    EXPECT_EQ(SequenceScan(c.rest), c.scan) << c.rest;
  }
}

TEST(EscapeSequence, PartsOfASequenceAreNotWhole) {
  for (std::string rest : {"", "[", "O", "[1", "[1;", "[1;5", "[M", "[M !", "[[", "[<0;1"})
    EXPECT_FALSE(SequenceComplete(rest)) << rest;
}

TEST(EscapeSequence, BracketedPaste) {
  EXPECT_TRUE(OpensPaste("[200~"));
  EXPECT_FALSE(OpensPaste("[201~"));
  EXPECT_FALSE(OpensPaste("[20~"));
}

}  // namespace
}  // namespace dos
