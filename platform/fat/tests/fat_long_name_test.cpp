/*
 * Encodes long names into directory slots, reads them back through LongNameRun and checks which
 * names are refused; the short name's key ties the slots to their entry.
 */
#include "platform/fat/fat_long_name.h"

#include <gtest/gtest.h>

namespace dos {
namespace {

// A bad component fails the test but does not stop it, so callers pass valid short names.
NameKey Key(const char* component) {
  NameKey key;
  EXPECT_TRUE(MakeNameKey(component, key));
  return key;
}

// The name that the slots stored for `name` give back, read as a directory holds them.
std::string RoundTrip(const std::string& name, const NameKey& key, size_t& slotCount) {
  std::vector<FatEntry> slots;
  slotCount = 0;
  if (!EncodeLongName(name, key, slots)) return "<refused>";
  slotCount = slots.size();
  LongNameRun run;
  for (const FatEntry& slot : slots) run.Add(slot);
  return run.NameFor(key);
}

TEST(FatLongName, StoredNamesReadBackWithTheirSlotCount) {
  // A slot holds 13 UTF-16 units, so 14 characters need two slots and 255 need 20. Accented
  // letters and the euro sign count as one unit each, not as their UTF-8 bytes.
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

TEST(FatLongName, NamesThatCannotBeStoredAreRefused) {
  // The limit is 255 units. The last four are broken UTF-8, a sequence cut short, a character
  // beyond 16 bits and a lone surrogate.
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
  for (const std::string& name : refused) {
    size_t count = 0;
    EXPECT_EQ(RoundTrip(name, Key("NAME~1.TXT"), count), "<refused>") << name;
  }
}

}  // namespace
}  // namespace dos
