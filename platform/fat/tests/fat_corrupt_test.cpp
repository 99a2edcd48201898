// Damaged images: chains that loop, break or leave the volume, clusters out of range or free,
// a directory that contains itself, a size its chain cannot hold. Each gives an error on the
// call that meets it, after the data the chain really holds, never a hang or repeated data,
// and a refused change leaves the image as it was.

#include "platform/fat/tests/fat_test_support.h"

namespace fat_test {
namespace {

class FatCorruptTest : public ImageTest {
 protected:
  // A floppy with A.DAT (3 clusters from 2), B.DAT (1 cluster) and directory D.
  void SetUp() override {
    Format({"-F", "12"}, 1440);
    auto a = dir.WriteFile("a", std::string(1500, 'a'));
    auto b = dir.WriteFile("b", "b");
    ASSERT_EQ(Mtools("mcopy", {a.string(), "::/A.DAT"}).code, 0);
    ASSERT_EQ(Mtools("mcopy", {b.string(), "::/B.DAT"}).code, 0);
    ASSERT_EQ(Mtools("mmd", {"::/D"}).code, 0);
    ASSERT_EQ(Mtools("mcopy", {b.string(), "::/D/IN.DAT"}).code, 0);
  }
  // Sets FAT entry `cluster` in both copies (12-bit entries, FATs at sectors 1 and 10).
  void SetFat(uint32_t cluster, uint32_t value) {
    std::string bytes = Bytes();
    for (size_t fat : {size_t{512}, size_t{10 * 512}}) {
      size_t at = fat + cluster * 3 / 2;
      uint16_t word = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
      word = cluster & 1 ? static_cast<uint16_t>((word & 0x000F) | value << 4)
                         : static_cast<uint16_t>((word & 0xF000) | value);
      bytes[at] = static_cast<char>(word & 0xFF), bytes[at + 1] = static_cast<char>(word >> 8);
    }
    WriteBytes(bytes);
  }
  // The start cluster of root entry `index`.
  uint32_t RootStart(int index) const {
    std::string bytes = Bytes();
    size_t at = 19 * 512 + 32 * index + 26;
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
  }
  // Root entry `index` (the root starts at sector 19): start cluster and size.
  void SetRootEntry(int index, uint32_t start, uint32_t size) {
    std::string bytes = Bytes();
    size_t at = 19 * 512 + 32 * index;
    bytes[at + 26] = static_cast<char>(start & 0xFF),
               bytes[at + 27] = static_cast<char>(start >> 8);
    for (int i = 0; i < 4; ++i) bytes[at + 28 + i] = static_cast<char>(size >> (8 * i));
    WriteBytes(bytes);
  }
};

TEST_F(FatCorruptTest, ALoopingFileChainGivesItsClustersOnceThenAReadError) {
  SetFat(4, 3);  // A.DAT: 2 -> 3 -> 4 -> 3 -> ...
  SetRootEntry(0, 2, 0x7FFFFFFF);
  std::string before = Bytes();
  auto drive = Mount();
  EXPECT_EQ(ReadWhole(*drive, "A.DAT"), "<error 31>");
  std::unique_ptr<dos::DriveFile> file;
  ASSERT_EQ(drive->Open(Path("A.DAT"), dos::Access::kReadWrite, file), 0);
  std::string buffer(5000, '\0');
  size_t done = 0;
  EXPECT_EQ(file->Read(buffer.data(), buffer.size(), done), 0);
  EXPECT_EQ(buffer.substr(0, done), std::string(1500, 'a') + std::string(36, '\0'));
  EXPECT_EQ(file->Read(buffer.data(), buffer.size(), done), dos::kErrorGeneralFailure);
  EXPECT_EQ(file->Write("x", 1, done), dos::kErrorGeneralFailure);
  EXPECT_EQ(file->Close(), 0);
  // Whatever the flush answers, the image must be as it was.
  (void)drive->Reset();
  EXPECT_EQ(Bytes(), before);
}

TEST_F(FatCorruptTest, AFileChainIntoAFreeClusterEndsThere) {
  SetFat(4, 0);  // A.DAT: 2 -> 3 -> 4, and 4 is free
  auto drive = Mount();
  std::unique_ptr<dos::DriveFile> file;
  ASSERT_EQ(drive->Open(Path("A.DAT"), dos::Access::kRead, file), 0);
  char buffer[2000];
  size_t done = 0;
  EXPECT_EQ(file->Read(buffer, sizeof buffer, done), 0);
  EXPECT_EQ(done, 1024u);
  EXPECT_EQ(file->Read(buffer, sizeof buffer, done), dos::kErrorGeneralFailure);
}

TEST_F(FatCorruptTest, AChainThatLeavesTheVolumeReadsWhatItHolds) {
  SetFat(3, 4000);  // past the last cluster (2848)
  auto drive = Mount();
  EXPECT_EQ(ReadWhole(*drive, "A.DAT"), "<error 31>");
  std::unique_ptr<dos::DriveFile> file;
  ASSERT_EQ(drive->Open(Path("A.DAT"), dos::Access::kRead, file), 0);
  char buffer[2000];
  size_t done = 0;
  EXPECT_EQ(file->Read(buffer, sizeof buffer, done), 0);
  EXPECT_EQ(done, 1024u);  // the two clusters the chain really has
  EXPECT_EQ(file->Read(buffer, sizeof buffer, done), dos::kErrorGeneralFailure);
  // Only read: its close has nothing to write out.
  (void)file->Close();
  // Deleting frees the intact part only; the counts compared below show a failed query.
  dos::DiskSpace space;
  (void)drive->FreeSpace(space);
  uint64_t free = space.freeClusters;
  ASSERT_EQ(drive->Delete(Path("A.DAT")), 0);
  (void)drive->FreeSpace(space);
  EXPECT_EQ(space.freeClusters, free + 1);  // cluster 3 points outside and is left alone
}

TEST_F(FatCorruptTest, StartClustersOutOfRangeAreErrors) {
  SetRootEntry(1, 0xFF0, 1);   // B.DAT
  SetRootEntry(2, 0x0001, 0);  // D
  std::string before = Bytes();
  auto drive = Mount();
  EXPECT_EQ(ReadWhole(*drive, "B.DAT"), "<error 31>");
  std::vector<dos::DirEntry> entries;
  EXPECT_EQ(drive->ListDirectory(Path("D"), entries), dos::kErrorGeneralFailure);
  EXPECT_EQ(drive->MakeDirectory(Path("D\\NEW")), dos::kErrorGeneralFailure);
  EXPECT_EQ(drive->RemoveDirectory(Path("D")), dos::kErrorGeneralFailure);
  // Whatever the flush answers, the image must be as it was.
  (void)drive->Reset();
  EXPECT_EQ(Bytes(), before);
}

TEST_F(FatCorruptTest, ADirectoryThatContainsItselfIsNotEntered) {
  // D's first entry after the dots becomes a directory that starts at D's own cluster.
  std::string bytes = Bytes();
  size_t root = 19 * 512;
  uint16_t d = static_cast<uint8_t>(bytes[root + 64 + 26]) |
               static_cast<uint8_t>(bytes[root + 64 + 27]) << 8;
  size_t in = (33 + d - 2) * 512 + 64;
  ASSERT_EQ(bytes.substr(in, 11), "IN      DAT");
  bytes[in + 11] = 0x10;
  bytes[in + 26] = static_cast<char>(d & 0xFF), bytes[in + 27] = static_cast<char>(d >> 8);
  WriteBytes(bytes);
  std::string before = Bytes();
  auto drive = Mount();
  EXPECT_EQ(Names(*drive, "D"), (std::vector<std::string>{".", "..", "IN.DAT"}));
  std::vector<dos::DirEntry> entries;
  EXPECT_EQ(drive->ListDirectory(Path("D\\IN.DAT"), entries), dos::kErrorGeneralFailure);
  EXPECT_EQ(drive->RemoveDirectory(Path("D\\IN.DAT")), dos::kErrorGeneralFailure);
  // Whatever the flush answers, the image must be as it was.
  (void)drive->Reset();
  EXPECT_EQ(Bytes(), before);
}

// Directory L fills two clusters: the first holds the dot entries and F01 .. F14, the second
// F15 .. F30. Each damage gives the entries of the clusters the chain really holds, once.
TEST_F(FatCorruptTest, ADamagedDirectoryChainListsWhatItHoldsThenFails) {
  ASSERT_EQ(Mtools("mmd", {"::/L"}).code, 0);
  std::vector<std::string> all{".", ".."}, copy;
  for (int i = 1; i <= 30; ++i) {
    char name[4];
    std::snprintf(name, sizeof name, "F%02d", i);
    copy.push_back(dir.WriteFile(name, "").string());
    all.push_back(name);
  }
  copy.push_back("::/L/");
  ASSERT_EQ(Mtools("mcopy", copy).code, 0);
  uint32_t first = RootStart(3);
  std::string intact = Bytes();
  std::vector<std::string> firstCluster(all.begin(), all.begin() + 16);
  struct Damage {
    const char* what;
    uint32_t value;  // for the first cluster's FAT entry
    std::vector<std::string> listed;
  };
  const Damage damages[] = {
      {"link to a free cluster", 2000, firstCluster},
      {"link outside the volume", 4000, firstCluster},
      {"loop onto itself", first, firstCluster},
      {"first cluster free", 0, {}},
  };
  for (const Damage& damage : damages) {
    WriteBytes(intact);
    SetFat(first, damage.value);
    auto drive = Mount();
    std::vector<dos::DirEntry> entries;
    EXPECT_EQ(drive->ListDirectory(Path("L"), entries), dos::kErrorGeneralFailure) << damage.what;
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    EXPECT_EQ(names, damage.listed) << damage.what;
  }
  // A loop back from the second cluster to the first: every entry once.
  WriteBytes(intact);
  std::vector<dos::DirEntry> entries;
  {
    auto drive = Mount();
    ASSERT_EQ(Names(*drive, "L"), all);
  }
  SetFat(first + 1, first);
  auto drive = Mount();
  EXPECT_EQ(drive->ListDirectory(Path("L"), entries), dos::kErrorGeneralFailure);
  EXPECT_EQ(entries.size(), all.size());
  EXPECT_EQ(drive->MakeDirectory(Path("L\\NEW")), dos::kErrorGeneralFailure);
}

}  // namespace
}  // namespace fat_test
