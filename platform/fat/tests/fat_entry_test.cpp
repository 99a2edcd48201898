#include "platform/fat/fat_entry.h"

#include <gtest/gtest.h>

#include "platform/fat/seen_names.h"

namespace dos {
namespace {

std::string KeyText(const NameKey& key) {
  return std::string(key.begin(), key.end());
}

TEST(FatEntry, NameKeysAreCutAsDosCutsThem) {
  struct Case {
    const char* component;
    const char* key;  // nullptr: refused
  };
  // A key is eight name bytes and three extension bytes, upper-cased and padded with spaces, so
  // ABCDEFGHIJ.TXT is cut to ABCDEFGHTXT. A leading 0xE5 becomes 0x05, because 0xE5 in that byte
  // marks a deleted entry on disk.
  const Case cases[] = {
      {"NOTES.TXT", "NOTES   TXT"},
      {"README", "README     "},
      {"ABCDEFGHIJ.TXT", "ABCDEFGHTXT"},
      {"A.HTML", "A       HTM"},
      {"lower.c", "LOWER   C  "},
      {"$X~1.{}", "$X~1    {} "},
      {"\xE5GG", "\x05GG        "},
      {".PROFILE", nullptr},
      {"A.B.C", nullptr},
      {"A*B", nullptr},
      {"A B", nullptr},
      {"A+B", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    NameKey key;
    bool made = MakeNameKey(c.component, key);
    EXPECT_EQ(made, c.key != nullptr) << c.component;
    if (made && c.key) {
      EXPECT_EQ(KeyText(key), c.key) << c.component;
    }
  }
}

TEST(FatEntry, TheDotEntriesSpreadToKeysOfTheirOwn) {
  // A directory's index holds both: were they one key, no subdirectory could be indexed.
  EXPECT_EQ(KeyText(SpreadNameKey(".")), ".          ");
  EXPECT_EQ(KeyText(SpreadNameKey("..")), "..         ");
  EXPECT_EQ(KeyText(SpreadNameKey("NOTES.TXT")), "NOTES   TXT");
}

TEST(FatEntry, FieldsAndReportedNames) {
  NameKey key;
  ASSERT_TRUE(MakeNameKey("\xE5GG.DAT", key));
  FatEntry entry = MakeEntry(key, 0x21, 0x1A2B, 0x3C4D);
  entry.setStartCluster(0xABC, FatType::kFat16);
  entry.setSize(0x12345678);
  // The stored 0x05 has to come back as 0xE5 in the reported name.
  EXPECT_EQ(entry.Name(), "\xE5GG.DAT");
  EXPECT_EQ(entry.attribute(), 0x21);
  EXPECT_EQ(entry.date(), 0x1A2B);
  EXPECT_EQ(entry.time(), 0x3C4D);
  EXPECT_EQ(entry.startCluster(FatType::kFat16), 0xABCu);
  EXPECT_EQ(entry.size(), 0x12345678u);
  EXPECT_FALSE(entry.IsFree());
  // The long-name attribute includes the label bit, so IsLabel has to tell the combination from a
  // plain volume label.
  entry.setAttribute(kAttrLongName);
  EXPECT_TRUE(entry.IsLongName());
  EXPECT_FALSE(entry.IsLabel());
  EXPECT_FALSE(entry.IsDirectory());
}

TEST(FatEntry, Fat32StartClusterKeepsItsHighWordAtOffset20) {
  FatEntry entry;
  entry.bytes[20] = 0x77;  // on FAT16 the word at 20 is no part of the cluster
  entry.setStartCluster(0x1234, FatType::kFat16);
  EXPECT_EQ(entry.bytes[20], 0x77);
  EXPECT_EQ(entry.startCluster(FatType::kFat16), 0x1234u);
  // The high word 0x0ABC goes to bytes 20 and 21 and the low word 0xDEF1 to 26 and 27, low byte
  // first.
  entry.setStartCluster(0x0ABCDEF1, FatType::kFat32);
  EXPECT_EQ(entry.bytes[20], 0xBC);
  EXPECT_EQ(entry.bytes[21], 0x0A);
  EXPECT_EQ(entry.bytes[26], 0xF1);
  EXPECT_EQ(entry.bytes[27], 0xDE);
  EXPECT_EQ(entry.startCluster(FatType::kFat32), 0x0ABCDEF1u);
  EXPECT_EQ(entry.startCluster(FatType::kFat16), 0xDEF1u);
}

TEST(FatEntry, EntriesOfADirectorySectorAndTheDeleteMark) {
  uint8_t sector[512];
  for (size_t i = 0; i < sizeof sector; ++i) sector[i] = static_cast<uint8_t>(i);
  FatEntry third = EntryAt(sector, 2 * kEntryBytes);
  EXPECT_EQ(third.bytes[0], 64);
  EXPECT_EQ(third.bytes[31], 95);
  third.markDeleted();
  for (int i = 1; i < 32; ++i) EXPECT_EQ(third.bytes[i], 64 + i);
  StoreEntryAt(sector, 2 * kEntryBytes, third);
  EXPECT_EQ(sector[63], 63);
  EXPECT_EQ(sector[64], kEntryDeleted);
  EXPECT_EQ(sector[65], 65);
  EXPECT_EQ(sector[96], 96);
  EXPECT_TRUE(EntryAt(sector, 2 * kEntryBytes).IsFree());
}

}  // namespace
}  // namespace dos

namespace dos {
namespace {

// An entry stored in lower case is seen in upper case; entries that share a name so keep it
// once (the one stored in upper case, else the first) and the others take aliases that no
// entry of the directory has.
TEST(SeenNames, EachEntryGetsANameOfItsOwn) {
  struct Case {
    std::vector<std::string> stored;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {{"abc     txt"}, {"ABC.TXT"}},
      {{"ABC     TXT", "abc     txt"}, {"ABC.TXT", "ABC~1.TXT"}},
      {{"abc     txt", "ABC     TXT"}, {"ABC~1.TXT", "ABC.TXT"}},
      {{"ABC     TXT", "abc     txt", "ABC~1   TXT"}, {"ABC.TXT", "ABC~2.TXT", "ABC~1.TXT"}},
      {{"Longname   ", "longname   ", "LONGNAME   "}, {"LONGNA~1", "LONGNA~2", "LONGNAME"}},
      {{"X          ", "X          "}, {"X", "X~1"}},
      {{".          ", "..         ", "Readme     "}, {".", "..", "README"}},
  };
  for (const Case& c : cases) {
    std::vector<NameKey> keys;
    for (const std::string& text : c.stored) {
      NameKey key;
      std::copy(text.begin(), text.end(), key.begin());
      keys.push_back(key);
    }
    EXPECT_EQ(SeenNames(keys), c.seen) << c.stored.front();
  }
}

// An alias shown once stays with its entry while no entry has it as its own name: the twin of a
// deleted ABC.TXT is still ABC~1.TXT, and a newcomer named ABC~1.TXT takes its own name back.
TEST(SeenNames, AnAliasShownStaysWithItsEntry) {
  auto keys = [](std::vector<std::string> texts) {
    std::vector<NameKey> result;
    for (const std::string& text : texts) {
      NameKey key;
      std::copy(text.begin(), text.end(), key.begin());
      result.push_back(key);
    }
    return result;
  };
  EXPECT_EQ(SeenNames(keys({"abc     txt"}), {"ABC~1.TXT"}), std::vector<std::string>{"ABC~1.TXT"});
  EXPECT_EQ(SeenNames(keys({"abc     txt", "ABC     TXT"}), {"ABC~1.TXT", ""}),
            (std::vector<std::string>{"ABC~1.TXT", "ABC.TXT"}));
  EXPECT_EQ(SeenNames(keys({"abc     txt", "ABC~1   TXT"}), {"ABC~1.TXT", ""}),
            (std::vector<std::string>{"ABC.TXT", "ABC~1.TXT"}));
}

}  // namespace
}  // namespace dos
