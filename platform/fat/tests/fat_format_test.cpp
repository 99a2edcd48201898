// The formatter: every size it offers gives a volume that fsck.fat finds clean, that mtools
// and the image drive both use, with 512- to 4096-byte sectors.

#include "platform/fat/fat_format.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/fat/tests/fat_test_support.h"
#include "platform/services/code_page.h"

namespace fat_test {
namespace {

using testing_support::FsckProblems;

struct SizeCase {
  const char* size;
  uint32_t bytesPerSector;
  // For 1.44M, 2880 sectors less 33 for the boot sector, FATs and root directory leave 2847
  // clusters of 512 bytes.
  uint64_t clusters;  // as fsck.fat counts them
  uint32_t clusterBytes;
  std::optional<dos::FatType> type = std::nullopt;  // the size's default when not given
};

class FatFormatTest : public ImageTest, public ::testing::WithParamInterface<SizeCase> {};

// The volume is checked as formatted, then written through the drive and checked again. Reading
// the file back with mtools means that the drive is not the only judge of what it wrote.
TEST_P(FatFormatTest, GivesACleanVolumeThatMtoolsAndTheDriveUse) {
  const SizeCase& c = GetParam();
  dos::FormatRequest request;
  ASSERT_TRUE(dos::ParseImageSize(c.size, request.sizeBytes));
  request.bytesPerSector = c.bytesPerSector;
  request.label = "TESSARY";
  request.type = c.type;
  ASSERT_EQ(dos::FormatImage(image, request), "");
  EXPECT_EQ(std::filesystem::file_size(image), request.sizeBytes);
  ASSERT_EQ(FsckProblems(image), std::nullopt);
  {
    // The drive goes out of scope at the end of this block, before fsck.fat and mtools open the
    // image below.
    auto drive = Mount();
    ASSERT_TRUE(drive);
    dos::DiskSpace space;
    ASSERT_EQ(drive->FreeSpace(space), 0);
    EXPECT_EQ(space.totalClusters, c.clusters);
    bool fat32 = c.clusters > 65524;  // its root directory takes a cluster
    // The bool counts as 1: the 40M case has 80627 of its 80628 clusters free, while 2G, with
    // exactly 65524, is not FAT32 and has all of them free.
    EXPECT_EQ(space.freeClusters, c.clusters - fat32);
    EXPECT_EQ(space.sectorsPerCluster * space.bytesPerSector, c.clusterBytes);
    EXPECT_EQ(Names(*drive, ""), std::vector<std::string>{"TESSARY"});
    ASSERT_EQ(drive->MakeDirectory(Path("DIR")), 0);
    // Five bytes past three clusters force a fourth, so the file has a chain to follow and a
    // partly used last cluster: 1541 bytes where a cluster is 512.
    ASSERT_EQ(WriteWhole(*drive, "DIR\\DATA.BIN", std::string(3 * c.clusterBytes + 5, 'd')), 0);
  }
  EXPECT_EQ(FsckProblems(image), std::nullopt);
  EXPECT_EQ(Mtools("mtype", {"::/DIR/DATA.BIN"}).out, std::string(3 * c.clusterBytes + 5, 'd'));
  EXPECT_NE(Mtools("mlabel", {"-s", "::"}).out.find("TESSARY"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FatFormatTest,
    ::testing::Values(SizeCase{"360K", 512, 354, 1024}, SizeCase{"720K", 512, 713, 1024},
                      SizeCase{"1.2M", 512, 2371, 512}, SizeCase{"1.44M", 512, 2847, 512},
                      SizeCase{"2.88M", 512, 2863, 1024}, SizeCase{"1M", 512, 2003, 512},
                      SizeCase{"8M", 512, 4081, 2048}, SizeCase{"16M", 512, 8167, 2048},
                      SizeCase{"200M", 512, 51145, 4096}, SizeCase{"2G", 512, 65524, 32768},
                      SizeCase{"32M", 2048, 16343, 2048}, SizeCase{"8M", 4096, 2041, 4096},
                      SizeCase{"40M", 512, 80628, 512, dos::FatType::kFat32},
                      SizeCase{"300M", 4096, 76618, 4096, dos::FatType::kFat32},
                      SizeCase{"3G", 512, 784894, 4096}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores and must be unique in the suite.
      // So the dot is dropped, 1.44M giving 144M_512, and the sector size tells the two 8M cases
      // apart. The suffix is fixed because FAT32 is the only type the table asks for.
      std::string name = info.param.size;
      std::erase(name, '.');
      std::string type = info.param.type ? "_F" + std::to_string(32) : "";
      return name + "_" + std::to_string(info.param.bytesPerSector) + type;
    });

TEST(FatFormat, RefusesWhatItCannotMake) {
  testing_support::TempDir dir;
  std::string path = (dir.path() / "x.img").string();
  uint64_t size = 0;
  EXPECT_FALSE(dos::ParseImageSize("3T", size));
  EXPECT_FALSE(dos::ParseImageSize("12Q", size));
  EXPECT_FALSE(dos::ParseImageSize("", size));
  EXPECT_EQ(dos::FormatImage(path, {4096, 512, "", {}}), "the size is too small for a FAT volume");
  EXPECT_EQ(dos::FormatImage(path, {20 << 20, 512, "", dos::FatType::kFat32}),
            "the size is too small for a FAT32 volume");
  EXPECT_EQ(dos::FormatImage(path, {8 << 20, 512, "", dos::FatType::kFat16}),
            "the size is too small for a FAT16 volume");
  EXPECT_EQ(dos::FormatImage(path, {uint64_t{3} << 30, 512, "", dos::FatType::kFat16}),
            "FAT12 and FAT16 volumes are at most 2 GiB");
  EXPECT_EQ(dos::FormatImage(path, {1 << 20, 1000, "", {}}),
            "the sector size must be 512, 1024, 2048 or 4096");
  for (const char* label : {"lower", " LEADING", "A*B", "TWELVE CHARS"})
    EXPECT_EQ(dos::FormatImage(path, {1 << 20, 512, label, {}}),
              "the label must be at most 11 upper-case DOS characters, not beginning with a blank")
        << label;
  EXPECT_FALSE(std::filesystem::exists(path));

  auto made =
      testing_support::RunProgram(testing_support::ProgramPath("mkfatimg"), {path, "1.44M"});
  EXPECT_EQ(made.code, 0) << made.err;
  auto again =
      testing_support::RunProgram(testing_support::ProgramPath("mkfatimg"), {path, "720K"});
  EXPECT_EQ(again.code, 4);
  EXPECT_EQ(again.err, "mkfatimg: " + path + ": cannot create the image: File exists\n");
  EXPECT_EQ(std::filesystem::file_size(path), 1474560u);

  // A size that is no whole number of sectors loses the partial one.
  for (uint32_t bps : {512u, 4096u}) {
    std::string odd = (dir.path() / ("odd" + std::to_string(bps) + ".img")).string();
    ASSERT_EQ(dos::FormatImage(odd, {3019899, bps, "", {}}), "");
    EXPECT_EQ(std::filesystem::file_size(odd), 3019899 / bps * bps);
    EXPECT_EQ(FsckProblems(odd), std::nullopt);
  }

  std::string fat32 = (dir.path() / "fat32.img").string();
  auto chosen = testing_support::RunProgram(testing_support::ProgramPath("mkfatimg"),
                                            {"-F", "32", "-n", "BIG", fat32, "64M"});
  EXPECT_EQ(chosen.code, 0) << chosen.err;
  EXPECT_EQ(FsckProblems(fat32), std::nullopt);
  EXPECT_EQ(testing_support::ReadHostFile(fat32).substr(0x52, 8), "FAT32   ");
  auto wrong = testing_support::RunProgram(testing_support::ProgramPath("mkfatimg"),
                                           {"-F", "24", (dir.path() / "y.img").string(), "64M"});
  EXPECT_EQ(wrong.code, 4);
}

// mkfatimg takes the label as typed (UTF-8) and keeps it in the code page, upper case; what
// fsck.fat calls an invalid label is refused before anything is made.
TEST(FatFormat, MkfatimgStoresTheLabelInTheCodePage) {
  struct LabelCase {
    const char* typed;
    const char* codePage;
    std::string stored;  // the 11 bytes of the label entry, or "" for a refusal
  };
  const LabelCase cases[] = {
      {"\xC3\x84\xC3\x96\xC3\x9C", "", "\x8E\x99\x9A        "},  // ÄÖÜ in 437
      {"caf\xC3\xA9", "850", "CAF\x90       "},                  // café, É in 850
      {"games", "", "GAMES      "},
      {" GAMES", "", ""},
      {"A:B", "", ""},
      {"\xE2\x98\x83", "", ""},  // a snowman: no code page has it
  };
  for (const LabelCase& c : cases) {
    testing_support::TempDir dir;
    std::string path = (dir.path() / "x.img").string();
    auto made = testing_support::RunProgram(testing_support::ProgramPath("mkfatimg"),
                                            {"-n", c.typed, path, "1.44M"},
                                            {{"TESSARY_CODEPAGE", c.codePage}});
    if (c.stored.empty()) {
      EXPECT_EQ(made.code, 4) << c.typed;
      EXPECT_NE(made.err, "") << c.typed;
      EXPECT_FALSE(std::filesystem::exists(path)) << c.typed;
      continue;
    }
    ASSERT_EQ(made.code, 0) << c.typed << ": " << made.err;
    // fsck.fat 4.2 reads the label's bytes as signed and calls every byte from 0x80 on invalid;
    // DOS and mtools take them, so those labels are checked through mtools alone.
    bool ascii = std::ranges::all_of(c.stored, [](char b) { return b > 0; });
    if (ascii) {
      EXPECT_EQ(FsckProblems(path), std::nullopt) << c.typed;
    }
    auto shown = testing_support::RunProgram("/usr/bin/mlabel", {"-i", path, "-s", "::"},
                                             {{"MTOOLS_SKIP_CHECK", "1"}});
    EXPECT_NE(shown.out.find(dos::CodePageToUtf8(c.stored)), std::string::npos) << shown.out;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(43, 11), c.stored) << c.typed;  // the boot sector's copy
    size_t root = 512 * (1 + 2 * 9);                       // after the boot sector and FATs
    EXPECT_EQ(bytes.substr(root, 11), c.stored) << c.typed;
  }
}

}  // namespace
}  // namespace fat_test
