/*
 * Checks the conversion between a UTF-8 long name and the directory slots that store it.
 * EncodeLongName makes the slots in the order a directory holds them, end of the name first, and a
 * LongNameRun takes them one at a time through Add. The run yields the name only for the short
 * name whose checksum the slots carry, and remembers where each slot lay. Names that cannot be
 * stored are refused before there is anything to read back.
 */
#include "platform/fat/fat_long_name.h"

#include <gtest/gtest.h>

namespace dos {
namespace {

// A name that makes no key fails the test but does not stop it; the key is returned all the same.
NameKey Key(const char* component) {
  NameKey key;
  EXPECT_TRUE(MakeNameKey(component, key));
  return key;
}

// The name that the slots stored for `name` give back, read as a directory holds them.
std::string RoundTrip(const std::string& name, const NameKey& key, size_t& slotCount) {
  // A refusal leaves slotCount at 0 and returns a marker that differs from the empty string, which
  // is what a run gives when its slots do not match the key.
  std::vector<FatEntry> slots;
  slotCount = 0;
  if (!EncodeLongName(name, key, slots)) return "<refused>";
  slotCount = slots.size();
  LongNameRun run;
  for (const FatEntry& slot : slots) run.Add(slot);
  return run.NameFor(key);
}

TEST(FatLongName, StoredNamesReadBackWithTheirSlotCount) {
  // A slot holds 13 UTF-16 units, so 13 characters fit in one and 14 need two. The longest name,
  // 255, takes 20, since 19 slots hold only 247.
  const std::pair<std::string, size_t> cases[] = {
      {"a", 1},
      {"Exactly 13 ch", 1},
      {"Fourteen chars", 2},
      {"Caf\xc3\xa9 M\xc3\xbcller \xe2\x82\xac.txt", 2},
      {std::string(255, 'n'), 20},
      {"several.dots.in.a.name", 2},
  };
  const NameKey key = Key("NAME~1.TXT");
  for (const auto& [name, slots] : cases) {
    size_t count = 0;
    EXPECT_EQ(RoundTrip(name, key, count), name);
    EXPECT_EQ(count, slots) << name;
  }
  // Another short name's checksum: not its long name.
  std::vector<FatEntry> slots;
  ASSERT_TRUE(EncodeLongName("Some long name", key, slots));
  LongNameRun run;
  for (const FatEntry& slot : slots) run.Add(slot);
  EXPECT_EQ(run.NameFor(Key("OTHER~1.TXT")), "");
}

TEST(FatLongName, ARunKnowsWhereItsSlotsLie) {
  const NameKey key = Key("NAME~1.TXT");
  std::vector<FatEntry> slots;
  // 26 characters fill both slots to the last unit, leaving no room for a terminator or padding.
  ASSERT_TRUE(EncodeLongName("Twenty-six characters long", key, slots));
  ASSERT_EQ(slots.size(), 2u);
  LongNameRun run;
  run.Add(slots[0], {7, 448});
  // The slot that comes first holds the end of the name; the run is whole only once the slot of
  // ordinal 1 has followed.
  EXPECT_FALSE(run.Completes(key));
  run.Add(slots[1], {7, 480});
  EXPECT_TRUE(run.Completes(key));
  EXPECT_FALSE(run.Completes(Key("OTHER~1.TXT")));
  EXPECT_EQ(run.places(), (std::vector<EntrySlot>{{7, 448}, {7, 480}}));
  // Text that is no name still makes the run whole: the slots are the entry's all the same.
  FatEntry half = slots[1];
  // Puts 0xDC00, half of a surrogate pair, in place of the first character. The ordinal and the
  // checksum stay as they were.
  half.bytes[1] = 0x00, half.bytes[2] = 0xDC;
  // A slot that opens a name starts a new run, so the places of the earlier one are forgotten.
  run.Add(slots[0], {8, 0});
  run.Add(half, {8, 32});
  EXPECT_TRUE(run.Completes(key));
  EXPECT_EQ(run.NameFor(key), "");
  EXPECT_EQ(run.places(), (std::vector<EntrySlot>{{8, 0}, {8, 32}}));
  // Any other slot ends the run.
  run.Add(MakeEntry(key, 0x20, 0, 0), {8, 64});
  EXPECT_FALSE(run.Completes(key));
  EXPECT_TRUE(run.places().empty());
}

TEST(FatLongName, NamesThatCannotBeStoredAreRefused) {
  const std::string refused[] = {
      "",
      std::string(256, 'n'),
      "trailing.",
      "trailing ",
      "star*",
      "a/b",
      "back\\slash",
      "colon:",
      "bell\a",
      "\xff\xfe",
      "\xc3",
      "emoji \xf0\x9f\x98\x80",
      "\xed\xa0\x80 half",
  };
  // Besides length, endings and reserved characters, the list has bytes that are not valid UTF-8,
  // a sequence cut off after its first byte, a character beyond 16 bits and an encoded surrogate
  // half.
  for (const std::string& name : refused) {
    size_t count = 0;
    EXPECT_EQ(RoundTrip(name, Key("NAME~1.TXT"), count), "<refused>") << name;
  }
}

}  // namespace
}  // namespace dos
