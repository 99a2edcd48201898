// Which volume of a disk a drive uses: partition=N (primary and logical), offset=BYTES, and
// the disks that are refused (GPT, a partition outside the disk or overlapping another).

#include "platform/fat/partition_table.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/fat/tests/fat_test_support.h"
#include "testing/expect_run.h"

namespace fat_test {
namespace {

using testing_support::RunResult;
using testing_support::RunTool;

constexpr uint64_t kSector = 512;
// Partitions of a 40 MiB disk, in sectors: 1 and 2 primary, 3 extended holding 5 and 6.
constexpr uint64_t kSecond = 10240, kSecondSectors = 16384;
constexpr uint64_t kSixth = 38912, kSixthSectors = 8192;

class PartitionTest : public ImageTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunTool("truncate", {"-s", "40M", image}).code, 0);
    std::string table =
        "label: dos\nstart=2048, size=8192, type=6\nstart=10240, size=16384, type=6\n"
        "start=26624, size=40960, type=5\nstart=28672, size=8192, type=6\n"
        "start=38912, size=8192, type=1\n";
    ASSERT_EQ(
        testing_support::RunProgram("/bin/sh", {"-c", "sfdisk -q '" + image + "'"}, {}, table).code,
        0);
    for (auto [start, kib, bits, cluster] :
         {std::tuple{uint64_t{2048}, "4096", "12", "8"}, std::tuple{kSecond, "8192", "16", "1"},
          std::tuple{kSixth, "4096", "12", "8"}})
      ASSERT_EQ(RunTool("mkfs.fat",
                        {"-F", bits, "-s", cluster, "--offset", std::to_string(start), image, kib})
                    .code,
                0);
    host.WriteFile("NEW.TXT", "new file\n");
  }

  RunResult Replix(const std::string& option, const std::string& letter = "P") {
    std::string drives = letter + "=" + image + option + ";H=" + host.path().string();
    return testing_support::RunProgram(testing_support::ProgramPath("replix"),
                                       {"H:\\NEW.TXT", letter + ":\\"},
                                       {{"TESSARY_DRIVES", drives}});
  }

  // mtools' view of the volume at `sector`, and fsck.fat's of the same bytes cut out.
  std::string Listing(uint64_t sector) {
    return Mtools("mdir", {"-b", "-i", image + "@@" + std::to_string(sector * kSector), "::"}).out;
  }
  std::optional<std::string> Problems(uint64_t sector, uint64_t sectors) {
    std::string cut = (dir.path() / "volume.img").string();
    std::string bytes = Bytes().substr(sector * kSector, sectors * kSector);
    std::FILE* file = std::fopen(cut.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return testing_support::FsckProblems(cut);
  }

  testing_support::TempDir host;
};

TEST_F(PartitionTest, ASecondPrimaryALogicalOneAndAnOffset) {
  RunResult second = Replix(",partition=2");
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.code, 0);
  EXPECT_EQ(Listing(kSecond), "::/NEW.TXT\n");
  EXPECT_EQ(Listing(2048), "");
  EXPECT_EQ(Problems(kSecond, kSecondSectors), std::nullopt);

  RunResult logical = Replix(",partition=6", "L");
  EXPECT_EQ(logical.code, 0) << logical.err;
  EXPECT_EQ(Listing(kSixth), "::/NEW.TXT\n");
  EXPECT_EQ(Problems(kSixth, kSixthSectors), std::nullopt);

  // The same volume by its byte offset: the file is there already.
  RunResult offset = Replix(",offset=" + std::to_string(kSecond * kSector), "O");
  EXPECT_EQ(offset.err,
            "  O:\\NEW.TXT exists.\n  Overwrite, Skip, overwrite All, or Quit ? (O,S,A,Q) \n");
  // Without an option the first FAT partition is taken.
  EXPECT_EQ(Replix("", "D").code, 0);
  EXPECT_EQ(Listing(2048), "::/NEW.TXT\n");
}

TEST_F(PartitionTest, WhatCannotBeUsedIsNamed) {
  struct Case {
    std::string option;
    std::string reason;
  } cases[] = {
      {",partition=3", "partition 3 is an extended partition; its logical ones are 5 and on"},
      {",partition=4", "no partition 4 on the disk"},
      {",partition=7", "no partition 7 on the disk"},
      {",offset=99999999999", "offset 99999999999 lies outside the disk"},
  };
  for (const Case& c : cases) {
    RunResult run = Replix(c.option);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
              "Drive P: not ready: " + image + ": " + c.reason + " (TESSARY_DRIVES)")
        << c.option;
  }
  RunResult both = Replix(",partition=1,offset=0");
  EXPECT_EQ(both.err, "TESSARY_DRIVES: entry \"P=" + image +
                          ",partition=1,offset=0\": partition= and offset= exclude each other\n");
  EXPECT_EQ(both.code, 4);

  // Partition 2 grown over the start of the extended partition, then past the disk's end.
  ASSERT_EQ(Replix(",partition=6").code, 0);
  std::string bytes = Bytes();
  auto setLength = [&](uint32_t sectors) {
    for (int i = 0; i < 4; ++i) bytes[446 + 16 + 12 + i] = static_cast<char>(sectors >> (8 * i));
    WriteBytes(bytes);
  };
  setLength(kSecondSectors + 1);
  EXPECT_NE(Replix(",partition=2").err.find(": partitions 2 and 3 overlap"), std::string::npos);
  EXPECT_NE(Replix(",partition=6").err.find("NEW.TXT exists"), std::string::npos)
      << "a logical partition lies inside its extended one";
  bytes[446 + 32 + 4] = bytes[446 + 48 + 4] = 0;  // no partitions 3 and 4 left to overlap
  setLength(100000);
  EXPECT_NE(Replix(",partition=2").err.find(": partition 2 lies outside the disk"),
            std::string::npos);

  ASSERT_EQ(testing_support::RunProgram("/bin/sh", {"-c", "sfdisk -q '" + image + "'"}, {},
                                        "label: gpt\nstart=2048, size=8192\n")
                .code,
            0);
  for (const std::string option : {"", ",partition=1"})
    EXPECT_NE(Replix(option).err.find(": a GPT disk: only MBR partitions are supported"),
              std::string::npos)
        << option;
}

// A fault in the chain of extended boot records is named, and the logical partitions before
// it stay usable.
TEST_F(PartitionTest, AFaultInTheChainSparesThePartitionsBeforeIt) {
  constexpr uint64_t kExtended = 26624, kFifth = 28672;
  ASSERT_EQ(
      RunTool("mkfs.fat", {"-F", "12", "--offset", std::to_string(kFifth), image, "4096"}).code, 0);
  const std::string sound = Bytes();
  size_t link = kExtended * kSector + 446 + 16 + 8;  // where EBR 5 says where EBR 6 lies
  uint64_t sixth =
      kExtended + (static_cast<uint8_t>(sound[link]) | static_cast<uint8_t>(sound[link + 1]) << 8);
  auto relink = [&](std::string& bytes, uint32_t sectors) {
    for (int i = 0; i < 4; ++i) bytes[link + i] = static_cast<char>(sectors >> (8 * i));
  };
  std::string bad = "the extended boot record of partition 6 (sector " + std::to_string(sixth) +
                    ") has a bad signature (not 55 AA)";
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::string reason;
  } cases[] = {
      {"no signature", [&](std::string& b) { b[sixth * kSector + 510] = 0; }, bad},
      {"a link past the disk", [&](std::string& b) { relink(b, 100000); },
       "the extended boot record of partition 6 (sector 126624) lies outside the disk"},
      {"a link back to the first", [&](std::string& b) { relink(b, 0); },
       "the chain of logical partitions loops at the extended boot record of partition 6 "
       "(sector 26624)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = sound;
    c.damage(bytes);
    WriteBytes(bytes);
    testing_support::ExpectRun(Replix(",partition=6"),
                               "  0 file(s) created,  0 file(s) verified.\n",
                               "Drive P: not ready: " + image + ": " + c.reason +
                                   " (TESSARY_DRIVES)\nCan't write P:\\NEW.TXT: Drive not ready\n",
                               4);
    RunResult fifth = Replix(",partition=5");
    EXPECT_EQ(fifth.code, 0) << fifth.err;
    EXPECT_EQ(Replix("", "D").code, 0) << "the first primary partition";
  }
  EXPECT_EQ(Listing(kFifth), "::/NEW.TXT\n");
  EXPECT_EQ(Listing(2048), "::/NEW.TXT\n");
  EXPECT_EQ(Problems(kFifth, 8192), std::nullopt);
}

}  // namespace
}  // namespace fat_test
