// Which volume of a disk a drive uses: partition=N (primary and logical), offset=BYTES, and
// the disks that are refused (GPT, a partition outside the disk or overlapping another).

#include "platform/fat/partition_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/fat/image_drive.h"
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

// SetUp builds a new partitioned disk for each test, and the tests run the real program on it. The
// results are then judged by its messages and exit code, by mtools and by fsck.fat.
class PartitionTest : public ImageTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunTool("truncate", {"-s", "40M", image}).code, 0);
    std::string table =
        "label: dos\nstart=2048, size=8192, type=6\nstart=10240, size=16384, type=6\n"
        "start=26624, size=40960, type=5\nstart=28672, size=8192, type=6\n"
        "start=38912, size=8192, type=1\n";
    // sfdisk reads the table from standard input. Logical partitions are numbered from 5 in order,
    // so the one at 28672 is 5 and the one at 38912 is 6.
    ASSERT_EQ(
        testing_support::RunProgram("/bin/sh", {"-c", "sfdisk -q '" + image + "'"}, {}, table).code,
        0);
    // mkfs.fat takes the offset in sectors but the size in KiB, so 8192 sectors become 4096 and
    // 16384 become 8192. Partition 5 gets no file system.
    for (auto [start, kib, bits, cluster] :
         {std::tuple{uint64_t{2048}, "4096", "12", "8"}, std::tuple{kSecond, "8192", "16", "1"},
          std::tuple{kSixth, "4096", "12", "8"}})
      ASSERT_EQ(RunTool("mkfs.fat",
                        {"-F", bits, "-s", cluster, "--offset", std::to_string(start), image, kib})
                    .code,
                0);
    host.WriteFile("NEW.TXT", "new file\n");
  }

  // Copies NEW.TXT from the host directory, mounted as H:, to the root of the chosen volume. The
  // option is joined directly to the image path, so it must be empty or begin with a comma.
  RunResult Replix(const std::string& option, const std::string& letter = "P") {
    std::string drives = letter + "=" + image + option + ";H=" + host.path().string();
    return testing_support::RunProgram(testing_support::ProgramPath("replix"),
                                       {"H:\\NEW.TXT", letter + ":\\"},
                                       {{"TESSARY_DRIVES", drives}});
  }

  // mtools' view of the volume at `sector`, and fsck.fat's of the same bytes cut out.
  std::string Listing(uint64_t sector) {
    // mtools takes a byte offset after \"@@\": sector 2048 becomes 1048576.
    return Mtools("mdir", {"-b", "-i", image + "@@" + std::to_string(sector * kSector), "::"}).out;
  }
  // Cuts the volume into a file of its own, because fsck.fat gets no offset here. Each call
  // overwrites the previous cut.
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
  // The first volume must still be empty; a file here would mean that partition=2 had been
  // ignored.
  EXPECT_EQ(Listing(2048), "");
  EXPECT_EQ(Problems(kSecond, kSecondSectors), std::nullopt);

  RunResult logical = Replix(",partition=6", "L");
  EXPECT_EQ(logical.code, 0) << logical.err;
  EXPECT_EQ(Listing(kSixth), "::/NEW.TXT\n");
  EXPECT_EQ(Problems(kSixth, kSixthSectors), std::nullopt);

  // The same volume by its byte offset: the file is there already.
  RunResult offset = Replix(",offset=" + std::to_string(kSecond * kSector), "O");
  // The question about overwriting can only appear if byte offset 5242880 leads to the volume that
  // partition=2 wrote to.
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
    // Just the first line of the error output is compared, so whatever the program prints after
    // the reason does not matter.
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
  // Taken after the copy to partition 6, so each image written back from these bytes already
  // contains NEW.TXT there.
  std::string bytes = Bytes();
  auto setLength = [&](uint32_t sectors) {
    // Table entries start at byte 446 and are 16 bytes long, with the little-endian length at
    // offset 12. Partition 2's length is therefore at bytes 474 to 477.
    for (int i = 0; i < 4; ++i) bytes[446 + 16 + 12 + i] = static_cast<char>(sectors >> (8 * i));
    WriteBytes(bytes);
  };
  // Partition 2 normally ends right where the extended one begins, 10240 + 16384 = 26624, so a
  // single extra sector is enough for an overlap.
  setLength(kSecondSectors + 1);
  EXPECT_NE(Replix(",partition=2").err.find(": partitions 2 and 3 overlap"), std::string::npos);
  EXPECT_NE(Replix(",partition=6").err.find("NEW.TXT exists"), std::string::npos)
      << "a logical partition lies inside its extended one";
  // A type byte of 0 marks an entry as unused. The change is made in memory and reaches the image
  // with the next setLength.
  bytes[446 + 32 + 4] = bytes[446 + 48 + 4] = 0;  // no partitions 3 and 4 left to overlap
  // 10240 + 100000 is 110240, well beyond the disk's 81920 sectors. With entry 3 still present the
  // overlap could be reported instead.
  setLength(100000);
  EXPECT_NE(Replix(",partition=2").err.find(": partition 2 lies outside the disk"),
            std::string::npos);

  ASSERT_EQ(testing_support::RunProgram("/bin/sh", {"-c", "sfdisk -q '" + image + "'"}, {},
                                        "label: gpt\nstart=2048, size=8192\n")
                .code,
            0);
  // Both ways of choosing a volume, by default and by number, must give the GPT message.
  for (const std::string option : {"", ",partition=1"})
    EXPECT_NE(Replix(option).err.find(": a GPT disk: only MBR partitions are supported"),
              std::string::npos)
        << option;
}

// Drive settings that reach partition 1's volume in different ways.
std::vector<dos::DriveOptions> FirstPartitionSettings() {
  dos::DriveOptions first, byNumber, byOffset;
  byNumber.partition = 1;
  byOffset.hasOffset = true;
  byOffset.offset = 2048 * kSector;
  return {first, byNumber, byOffset};
}

// Every way to the same bytes of the disk is one volume: what one letter writes, another
// letter sees at once, and when all are closed the volume holds it all.
TEST_F(PartitionTest, EveryWayToOneVolumeSharesIt) {
  std::string link = (dir.path() / "link.img").string();
  std::filesystem::create_symlink(image, link);
  std::vector<std::unique_ptr<dos::Drive>> drives;
  std::string problem;
  for (const std::string& path : {image, link}) {
    for (const dos::DriveOptions& options : FirstPartitionSettings()) {
      drives.push_back(dos::OpenImageDrive(path, options, problem));
      ASSERT_TRUE(drives.back()) << problem;
    }
  }
  for (size_t i = 0; i < drives.size(); ++i)
    ASSERT_EQ(WriteWhole(*drives[i], "F" + std::to_string(i) + ".TXT", std::string(3000, 'a' + i)),
              0);
  for (size_t i = 0; i < drives.size(); ++i)
    EXPECT_EQ(Names(*drives[i], "").size(), drives.size()) << i;
  dos::FileIdentity first, other;
  ASSERT_EQ(drives[0]->Identity(Path("F0.TXT"), first), 0);
  ASSERT_EQ(drives[5]->Identity(Path("F0.TXT"), other), 0);
  EXPECT_EQ(first, other);
  dos::DriveOptions second;
  second.partition = 2;
  std::unique_ptr<dos::Drive> apart = dos::OpenImageDrive(image, second, problem);
  ASSERT_TRUE(apart) << problem;
  ASSERT_EQ(apart->Identity({}, other), 0);
  ASSERT_EQ(drives[0]->Identity({}, first), 0);
  EXPECT_NE(first, other);
  drives.clear();
  apart.reset();
  EXPECT_EQ(Listing(2048), "::/F0.TXT\n::/F1.TXT\n::/F2.TXT\n::/F3.TXT\n::/F4.TXT\n::/F5.TXT\n");
  EXPECT_EQ(Problems(2048, 8192), std::nullopt);
}

// A volume that would overlap an open one without beginning where it does is refused: two
// caches over one sector would each write back their own view of it.
TEST_F(PartitionTest, AVolumeOverlappingAnOpenOneIsRefused) {
  // A copy of the sixth partition's boot sector inside partition 1 makes a volume there.
  std::string bytes = Bytes();
  constexpr uint64_t kInside = 2048 + 4096;
  bytes.replace(kInside * kSector, kSector, bytes.substr(kSixth * kSector, kSector));
  WriteBytes(bytes);
  dos::DriveOptions inside;
  inside.hasOffset = true;
  inside.offset = kInside * kSector;
  std::string problem;
  std::unique_ptr<dos::Drive> first = dos::OpenImageDrive(image, {}, problem);
  ASSERT_TRUE(first) << problem;
  EXPECT_FALSE(dos::OpenImageDrive(image, inside, problem));
  EXPECT_EQ(problem, image + ": the volume at byte " + std::to_string(kInside * kSector) +
                         " overlaps the volume at byte 1048576 that another drive letter uses");
  first.reset();
  EXPECT_TRUE(dos::OpenImageDrive(image, inside, problem)) << "alone it may be used";
}

// REPLIX through two letters of one volume: /MODIFIED clears the archive bits through the
// source's letter while the copies go in through the other, and a file is never copied onto
// itself.
TEST_F(PartitionTest, ACopyThroughTwoLettersOfOneVolumeKeepsEverything) {
  std::string link = (dir.path() / "link.img").string();
  std::filesystem::create_symlink(image, link);
  host.WriteFile("A.TXT", "alpha\n");
  host.WriteFile("B.TXT", "beta\n");
  const std::string volume = image + "@@" + std::to_string(2048 * kSector);
  ASSERT_EQ(Mtools("mcopy", {"-i", volume, (host.path() / "A.TXT").string(),
                             (host.path() / "B.TXT").string(), "::"})
                .code,
            0);
  const std::string offset = ",offset=" + std::to_string(2048 * kSector);
  const std::pair<std::string, std::string> settings[] = {
      {image, image + ",partition=1"},
      {image + ",partition=1", link + offset},
      {link + offset, image},
      {image, link},
  };
  // mtools lists the root, then each directory below it.
  std::string root = "::/A.TXT\n::/B.TXT\n", below;
  int copy = 0;
  for (const auto& [c, d] : settings) {
    SCOPED_TRACE(c + " and " + d);
    std::string target = "COPY" + std::to_string(++copy);
    ASSERT_EQ(Mtools("mattrib", {"-i", volume, "+a", "::A.TXT", "::B.TXT"}).code, 0);
    std::map<std::string, std::string> env = {{"TESSARY_DRIVES", "C=" + c + ";D=" + d}};
    RunResult run = testing_support::RunProgram(
        testing_support::ProgramPath("replix"),
        {"C:\\*.TXT", "D:\\" + target + "\\", "/CREATE", "/MODIFIED"}, env);
    testing_support::ExpectRun(run,
                               "Created   D:\\" + target + "\\A.TXT\nCreated   D:\\" + target +
                                   "\\B.TXT\n  2 file(s) created,  2 file(s) verified.\n",
                               "", 0);
    root += "::/" + target + "/\n";
    below += "::/" + target + "/A.TXT\n::/" + target + "/B.TXT\n";
    EXPECT_EQ(Mtools("mdir", {"-b", "-/", "-i", volume, "::"}).out, root + below);
    EXPECT_EQ(Mtools("mattrib", {"-i", volume, "::A.TXT", "::B.TXT"}).out,
              "             ::/A.TXT\n             ::/B.TXT\n");
    EXPECT_EQ(Mtools("mtype", {"-i", volume, "::" + target + "/B.TXT"}).out, "beta\n");
    EXPECT_EQ(Problems(2048, 8192), std::nullopt);
    RunResult self = testing_support::RunProgramWithConsole(
        testing_support::ProgramPath("replix"), {"C:\\A.TXT", "D:\\", "/OVERWRITE"}, env, "");
    testing_support::ExpectRun(self, "  0 file(s) created,  0 file(s) verified.\n",
                               "C:\\A.TXT cannot be copied to itself\n", 4);
  }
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
