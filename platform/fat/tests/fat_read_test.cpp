// Image drives reading what other tools wrote: long names, multi-cluster directories,
// partitioned images, the 32-bit sector count, and images that must be refused.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "platform/fat/image_drive.h"
#include "platform/fat/tests/fat_test_support.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"

namespace fat_test {
namespace {

using testing_support::FsckProblems;

// The helper uses ASSERT, which on failure returns from the helper alone. Callers wrap it in
// ASSERT_NO_FATAL_FAILURE so that the test stops too.
class FatReadTest : public ImageTest {
 protected:
  /// SUB with F01.TXT .. F40.TXT and DEEP\X.TXT, each a copy of `staged`, written by mtools:
  /// the 40 files and the dots fill three 16-entry clusters, so DEEP lands in the third.
  void AddSubWithDeepInItsThirdCluster(const std::filesystem::path& staged) {
    ASSERT_EQ(Mtools("mmd", {"::/SUB"}).code, 0);
    for (int i = 1; i <= 40; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "::/SUB/F%02d.TXT", i);
      ASSERT_EQ(Mtools("mcopy", {staged.string(), name}).code, 0);
    }
    // With the two dots and 40 files ahead of it, DEEP is entry 43, and the first two clusters
    // hold only 32. Finding it means following the directory's chain twice.
    ASSERT_EQ(Mtools("mmd", {"::/SUB/DEEP"}).code, 0);
    ASSERT_EQ(Mtools("mcopy", {staged.string(), "::/SUB/DEEP/X.TXT"}).code, 0);
  }
};

TEST_F(FatReadTest, ReadsMtoolsTreeWithLongNamesAndDeletedEntries) {
  Format({"-F", "12", "-i", "1234ABCD"}, 1440);
  // 5,000 bytes span ten clusters of 512, so reading the file back follows a chain and ends inside
  // its last cluster.
  std::string content(5000, 'q');
  auto staged = dir.WriteFile("staged", content);
  ASSERT_EQ(Mtools("mcopy", {staged.string(), "::/A long name.txt"}).code, 0);
  ASSERT_NO_FATAL_FAILURE(AddSubWithDeepInItsThirdCluster(staged));
  // Deleted after DEEP was made, so its entry stays as a gap in the middle: a listing has to pass
  // over it and go on, not stop there.
  ASSERT_EQ(Mtools("mdel", {"::/SUB/F07.TXT"}).code, 0);
  ASSERT_EQ(Mtools("mlabel", {"::FLOPPY"}).code, 0);

  auto drive = Mount();
  std::vector<dos::DirEntry> root;
  ASSERT_EQ(drive->ListDirectory({}, root), 0);
  // Entries come in the order they have on the image. The long name's slots are not entries of
  // their own, and the label, written last, is listed third.
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(root[0].name, "ALONGN~1.TXT");
  EXPECT_EQ(root[0].size, 5000u);
  EXPECT_EQ(root[1].name, "SUB");
  EXPECT_EQ(root[1].attribute & dos::kAttrDirectory, dos::kAttrDirectory);
  EXPECT_EQ(root[2].name, "FLOPPY");
  EXPECT_EQ(root[2].attribute, dos::kAttrVolume);

  std::vector<std::string> sub = Names(*drive, "SUB");
  ASSERT_EQ(sub.size(), 2u + 39u + 1u);
  EXPECT_EQ(sub[0], ".");
  EXPECT_EQ(sub[1], "..");
  EXPECT_EQ(std::count(sub.begin(), sub.end(), "F07.TXT"), 0);
  EXPECT_EQ(sub.back(), "DEEP");
  EXPECT_EQ(ReadWhole(*drive, "SUB\\DEEP\\X.TXT"), content);
  EXPECT_EQ(ReadWhole(*drive, "ALONGN~1.TXT"), content);
  EXPECT_EQ(ReadWhole(*drive, "SUB\\F40.TXT"), content);
  dos::DirEntry entry;
  // A missing last component is "file not found", a missing directory on the way "path not found".
  // The volume label shows in a listing but cannot be looked up as a file.
  EXPECT_EQ(drive->Lookup(Path("SUB\\F07.TXT"), entry), dos::kErrorFileNotFound);
  EXPECT_EQ(drive->Lookup(Path("NOSUCH\\F01.TXT"), entry), dos::kErrorPathNotFound);
  EXPECT_EQ(drive->Lookup(Path("FLOPPY"), entry), dos::kErrorFileNotFound);
}

// The long names of `dir` by DOS name: "NAME=long name;" for each entry.
std::string LongNames(dos::Drive& drive, const std::string& dir) {
  std::vector<dos::DirEntry> entries;
  EXPECT_EQ(drive.ListDirectory(Path(dir), entries), 0);
  std::string text;
  for (const auto& entry : entries) text += entry.name + "=" + entry.longName + ";";
  return text;
}

// A long name counts only if its run is whole and its checksum fits the short entry behind it.
// Otherwise the entry is still listed, with an empty long name, and the names around it are
// unaffected.
TEST_F(FatReadTest, LongNamesAreReadFromSlotsThatBelongToTheEntry) {
  Format({"-F", "12"}, 1440);
  auto staged = dir.WriteFile("staged", "x");
  const std::string longest(255, 'n');
  for (std::string name : {"Installation Guide for Version 2.txt", "Caf\xc3\xa9 M\xc3\xbcller.txt",
                           "BROKEN checksum.txt", "Missing middle slot.txt", "PLAIN.TXT"})
    ASSERT_EQ(Mtools("mcopy", {staged, "::/" + name}).code, 0);
  ASSERT_EQ(Mtools("mmd", {"::/Commander Keen"}).code, 0);
  ASSERT_EQ(Mtools("mcopy", {staged, "::/Commander Keen/" + longest}).code, 0);
  // Damage two names: a checksum that names another entry, and a run with a slot deleted.
  std::string bytes = Bytes();
  // The fixed root of this floppy follows the boot sector and two FATs of 9 sectors.
  size_t root = 19 * 512;
  // Finds the first long name slot (attribute 0x0F) in the root whose first character is `start`.
  // Since a name is stored end first, the slot that begins with a name's first letter is the one
  // of ordinal 1, right in front of the short entry.
  auto slotOf = [&](const std::string& start) {
    for (size_t at = root; at < root + 224 * 32; at += 32)
      if (bytes[at + 11] == 0x0F && bytes.compare(at + 1, 1, start) == 0) return at;
    // Returning the root's offset keeps the index within the image, so the failure is reported
    // instead of a read past the end.
    ADD_FAILURE() << start;
    return root;
  };
  // Byte 13 of a slot is the checksum of the short name; one flipped bit makes this slot disagree
  // with the entry.
  bytes[slotOf("B") + 13] ^= 1;  // the run's first slot (ordinal 0x42) holds "BROKEN chec"
  // The slot before the one of ordinal 1 holds the end of the name. Marked 0xE5 it counts as
  // deleted, and the run has lost its opening slot.
  bytes[slotOf("M") - 32] = static_cast<char>(0xE5);
  WriteBytes(bytes);

  auto drive = Mount();
  EXPECT_EQ(LongNames(*drive, ""),
            "INSTAL~1.TXT=Installation Guide for Version 2.txt;"
            "CAF\x90M\x9A~1.TXT=Caf\xc3\xa9 M\xc3\xbcller.txt;"
            "BROKEN~1.TXT=;MISSIN~1.TXT=;PLAIN.TXT=;COMMAN~1=Commander Keen;");
  // The 255-character name takes 20 slots and a short entry. With the dots that makes 23 entries,
  // so the run crosses from one 16-entry cluster into the next.
  std::string sub = LongNames(*drive, "COMMAN~1");
  EXPECT_EQ(sub.substr(0, 8), ".=;..=;N") << sub;
  EXPECT_NE(sub.find("=" + longest + ";"), std::string::npos) << sub;
  dos::DirEntry entry;
  ASSERT_EQ(drive->Lookup(Path("INSTAL~1.TXT"), entry), 0);
  EXPECT_EQ(entry.longName, "Installation Guide for Version 2.txt");
  ASSERT_EQ(drive->Lookup(Path("BROKEN~1.TXT"), entry), 0);
  EXPECT_EQ(entry.longName, "");
}

TEST_F(FatReadTest, Fat32TreeOfMtoolsIsReadAndWritten) {
  Format({"-F", "32", "-s", "1", "-i", "1234ABCD"}, 40960);
  auto staged = dir.WriteFile("staged", "long named\n");
  // Each long name takes two slots and its short entry: 40 of them fill eight root clusters.
  for (int i = 1; i <= 40; ++i) {
    // These names have 20 or 21 characters, hence two slots each.
    std::string name = "::/Long file name " + std::to_string(i) + ".txt";
    ASSERT_EQ(Mtools("mcopy", {staged.string(), name}).code, 0);
  }
  ASSERT_NO_FATAL_FAILURE(AddSubWithDeepInItsThirdCluster(staged));
  // 33 MiB of filler push what follows past cluster 65,535: their start clusters need the
  // entry's high word.
  auto filler = dir.WriteFile("filler", std::string(33 << 20, 'f'));
  // 33 MiB are 67,584 clusters of 512 bytes, more than a 16-bit cluster number can count.
  ASSERT_EQ(Mtools("mcopy", {filler.string(), "::/FILLER.BIN"}).code, 0);
  ASSERT_EQ(Mtools("mmd", {"::/HIGH"}).code, 0);
  ASSERT_EQ(Mtools("mcopy", {staged.string(), "::/HIGH/FAR.TXT"}).code, 0);
  std::filesystem::remove(filler);

  {
    // The drive lives only in this block: it has to be closed before fsck.fat and mtools look at
    // the image.
    auto drive = Mount();
    ASSERT_TRUE(drive);
    std::vector<std::string> root = Names(*drive, "");
    // 40 long-named files, SUB, FILLER.BIN and HIGH. From number 10 on, the longer tail leaves
    // five letters of the name instead of six, as in LONGF~40.TXT.
    ASSERT_EQ(root.size(), 43u);
    EXPECT_EQ(root[0], "LONGFI~1.TXT");
    EXPECT_EQ(root[39], "LONGF~40.TXT");
    EXPECT_EQ(Names(*drive, "SUB").back(), "DEEP");
    EXPECT_EQ(ReadWhole(*drive, "SUB\\DEEP\\X.TXT"), "long named\n");
    EXPECT_EQ(ReadWhole(*drive, "LONGF~40.TXT"), "long named\n");
    EXPECT_EQ(ReadWhole(*drive, "HIGH\\FAR.TXT"), "long named\n");
    EXPECT_EQ(WriteWhole(*drive, "HIGH\\NEAR.TXT", std::string(3000, 'n')), 0);
    EXPECT_EQ(WriteWhole(*drive, "SUB\\DEEP\\Y.TXT", "why\n"), 0);
    // The root holds 123 entries in eight clusters with room for 128, so 20 more make its chain
    // grow, which a fixed FAT16 root could not do.
    for (int i = 0; i < 20; ++i)
      ASSERT_EQ(WriteWhole(*drive, "ROOT" + std::to_string(i) + ".TXT", "r"), 0) << i;
    EXPECT_EQ(drive->MakeDirectory(Path("HIGH\\NEWDIR")), 0);
    EXPECT_EQ(WriteWhole(*drive, "HIGH\\NEWDIR\\IN.TXT", "in\n"), 0);
    // Deleting by the short name must take the long name's two slots along; fsck.fat and the mdir
    // listing below would show any left behind.
    EXPECT_EQ(drive->Delete(Path("LONGFI~1.TXT")), 0);
    EXPECT_EQ(drive->Delete(Path("FILLER.BIN")), 0);
  }
  EXPECT_EQ(FsckProblems(image), std::nullopt);
  auto typed = Mtools("mtype", {"::/HIGH/NEAR.TXT"});
  EXPECT_EQ(typed.out, std::string(3000, 'n'));
  EXPECT_EQ(Mtools("mtype", {"::/HIGH/NEWDIR/IN.TXT"}).out, "in\n");
  EXPECT_EQ(Mtools("mtype", {"::/SUB/DEEP/Y.TXT"}).out, "why\n");
  EXPECT_EQ(Mtools("mtype", {"::/ROOT19.TXT"}).out, "r");
  auto listed = Mtools("mdir", {"-b", "::/"});
  EXPECT_EQ(listed.out.find("Long file name 1.txt"), std::string::npos) << "its long name went";
  EXPECT_NE(listed.out.find("Long file name 2.txt"), std::string::npos) << listed.out;
}

TEST_F(FatReadTest, ReadsAndWritesTheFirstFatPartitionOfAnMbrImage) {
  // FAT16 (type 06) and FAT32 with the large-disk calls (type 0C).
  for (auto [type, kib, partitionType] : {std::tuple{"16", "8192", 0x06}, {"32", "40960", 0x0C}}) {
    SCOPED_TRACE(type);
    std::string volume = (dir.path() / "volume.img").string();
    // mkfs.fat -C creates the file and will not reuse one, so the volume of the previous round has
    // to go first.
    std::filesystem::remove(volume);
    ASSERT_EQ(testing_support::RunTool("mkfs.fat", {"-C", "-F", type, "-s", "1", volume, kib}).code,
              0);
    std::string bytes = testing_support::ReadHostFile(volume);
    // 1 MiB is 2,048 sectors of 512, the start sector entered for the FAT partition below.
    std::string mbr(1 << 20, '\0');
    // Writes all 32 bits, low byte first, as the table's start and length fields need.
    auto put = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) mbr[at + i] = static_cast<char>(v >> (8 * i));
    };
    mbr[446 + 4] = 0x83;  // a Linux partition first, then the FAT one
    put(446 + 8, 1), put(446 + 12, 1);
    mbr[462 + 4] = static_cast<char>(partitionType);
    put(462 + 8, 2048), put(462 + 12, static_cast<uint32_t>(bytes.size() / 512));
    mbr[510] = 0x55, mbr[511] = static_cast<char>(0xAA);
    WriteBytes(mbr + bytes);
    // mtools takes the byte offset of a volume after "@@".
    std::string partition = image + "@@1M";
    auto staged = dir.WriteFile("staged", "in a partition\n");
    ASSERT_EQ(testing_support::RunTool("mcopy", {"-i", partition, staged.string(), "::/IN.TXT"},
                                       {{"MTOOLS_SKIP_CHECK", "1"}})
                  .code,
              0);
    {
      auto drive = Mount();
      ASSERT_TRUE(drive);
      EXPECT_EQ(ReadWhole(*drive, "IN.TXT"), "in a partition\n");
      EXPECT_EQ(WriteWhole(*drive, "OUT.TXT", std::string(9000, 'o')), 0);
    }
    auto typed = testing_support::RunTool("mtype", {"-i", partition, "::/OUT.TXT"},
                                          {{"MTOOLS_SKIP_CHECK", "1"}});
    EXPECT_EQ(typed.out, std::string(9000, 'o'));
    // The first MiB holds the table and the gap behind it. Had the drive left out the partition's
    // offset, its writes would have landed here.
    EXPECT_EQ(Bytes().substr(0, 1 << 20), mbr);  // nothing outside the partition changed
    // fsck.fat gets the volume as a file of its own, cut out of the image. The unnamed stream is
    // closed at the end of this statement, so the bytes are in the file before the check runs.
    std::ofstream(volume, std::ios::binary | std::ios::trunc) << Bytes().substr(1 << 20);
    EXPECT_EQ(FsckProblems(volume), std::nullopt);
  }
}

TEST_F(FatReadTest, VolumeEndsWhereItsPartitionEnds) {
  std::string volume = (dir.path() / "volume.img").string();
  ASSERT_EQ(
      testing_support::RunTool("mkfs.fat", {"-C", "-F", "16", "-s", "1", volume, "8192"}).code, 0);
  // The boot sector claims 8 MiB; its partition holds 2 MiB, and the next partition follows.
  constexpr uint32_t kStart = 2048, kSectors = 4096;
  std::string mbr(size_t{kStart} * 512, '\0');
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) mbr[at + i] = static_cast<char>(v >> (8 * i));
  };
  mbr[446 + 4] = 0x06;
  put(446 + 8, kStart), put(446 + 12, kSectors);
  mbr[462 + 4] = 0x83;
  put(462 + 8, kStart + kSectors), put(462 + 12, kSectors);
  mbr[510] = 0x55, mbr[511] = static_cast<char>(0xAA);
  std::string next(size_t{kSectors} * 512, '\0');
  // Multiples of 7 alone repeat every 256 bytes, which would make all sectors alike. Adding the
  // sector number tells neighbours apart, so a sector written in the wrong place shows.
  for (size_t i = 0; i < next.size(); ++i) next[i] = static_cast<char>(i * 7 + i / 512);
  // Keeps the first 2 MiB of the volume, which include its FATs and root directory; only data
  // clusters are cut away.
  std::string first = testing_support::ReadHostFile(volume).substr(0, size_t{kSectors} * 512);
  WriteBytes(mbr + first + next);
  {
    auto drive = Mount();
    ASSERT_TRUE(drive);
    dos::DiskSpace space;
    ASSERT_EQ(drive->FreeSpace(space), 0);
    // With one sector a cluster, the clusters must be fewer than the partition's 4,096 sectors,
    // because the FATs and the root take some of them. The 8 MiB of the boot sector would give far
    // more.
    EXPECT_LT(uint64_t{space.totalClusters} * 512, uint64_t{kSectors} * 512);
    EXPECT_EQ(WriteWhole(*drive, "SMALL.TXT", "kept\n"), 0);
    // 3 MiB would fit the size the boot sector claims but not the partition, so the disk has to be
    // full at the partition's end. The small file must survive the failed write.
    EXPECT_EQ(WriteWhole(*drive, "BIG.DAT", std::string(3 << 20, 'b')), dos::kErrorDiskFull);
    EXPECT_EQ(ReadWhole(*drive, "SMALL.TXT"), "kept\n");
  }
  std::string after = Bytes();
  // An equal size shows that the image was not extended either.
  EXPECT_EQ(after.size(), mbr.size() + first.size() + next.size());
  EXPECT_EQ(after.substr(0, mbr.size()), mbr);
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of 2 MiB.
  EXPECT_TRUE(after.substr(mbr.size() + first.size()) == next) << "the next partition changed";

  // A partition too short for the volume's FAT area is refused, naming the image.
  put(446 + 12, 64);
  // 64 sectors cannot hold the volume's boot sector, two FATs and root: for 16,384 sectors at one
  // a cluster, each FAT alone takes about that many.
  WriteBytes(mbr + first + next);
  std::string problem;
  EXPECT_EQ(dos::OpenImageDrive(image, {}, problem), nullptr);
  EXPECT_EQ(problem, image + ": the partition is shorter than its volume's FAT");
}

TEST_F(FatReadTest, SixteenBitSectorCountOfZeroUsesTheThirtyTwoBitOne) {
  // 32,768 KiB are 65,536 sectors, one more than the 16-bit field can hold.
  Format({"-F", "16"}, 32768);
  std::string bytes = Bytes();
  // Makes sure that mkfs.fat did leave the field at zero; otherwise the test would pass without
  // reading the 32-bit count.
  ASSERT_EQ(bytes[0x13] | bytes[0x14], 0);
  auto drive = Mount();
  dos::DiskSpace space;
  ASSERT_EQ(drive->FreeSpace(space), 0);
  // fsck.fat serves as a second opinion on the cluster count: its summary gives used and total
  // clusters, and on a new volume none are used.
  auto fsck = testing_support::RunTool("fsck.fat", {"-n", image});
  std::string total = std::to_string(space.totalClusters);
  EXPECT_NE(fsck.out.find("0/" + total + " clusters"), std::string::npos) << fsck.out;
  EXPECT_EQ(space.freeClusters, space.totalClusters);
  EXPECT_EQ(space.bytesPerSector * space.sectorsPerCluster, 2048u);
}

TEST_F(FatReadTest, RefusesWhatIsNoFatVolume) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  std::string floppy = (dir.path() / "floppy.img").string();
  ASSERT_EQ(testing_support::RunTool("mkfs.fat", {"-C", "-F", "12", floppy, "1440"}).code, 0);
  std::string zeroSectorSize = testing_support::ReadHostFile(floppy);
  // The sector size is a word at 0x0B, and both of its bytes have to go; the rest of the boot
  // sector stays valid.
  zeroSectorSize[0x0B] = zeroSectorSize[0x0C] = 0;
  // The 4,096 bytes of the short image hold eight sectors: a boot sector that parses, but not the
  // 33 sectors of FATs and root it describes.
  const Case cases[] = {
      {"empty file", "", "image too small for a boot sector"},
      {"zeros", std::string(4096, '\0'), "not a FAT volume (bad sector size 0)"},
      {"cut short", testing_support::ReadHostFile(floppy).substr(0, 4096),
       "the image is shorter than its FAT"},
      {"sector size 0", zeroSectorSize, "not a FAT volume (bad sector size 0)"},
  };
  for (const Case& c : cases) {
    WriteBytes(c.bytes);
    std::string problem;
    EXPECT_EQ(dos::OpenImageDrive(image, {}, problem), nullptr) << c.what;
    EXPECT_EQ(problem, image + ": " + c.reason) << c.what;
  }
  // As a drive: the program starts, and the first use of the letter says why it is not ready.
  testing::internal::CaptureStderr();
  // The image still holds the last case's bytes, so the reason expected below is the one for
  // sector size 0. Starting up returns 0 in spite of it.
  EXPECT_EQ(dos::StartPlatform({.drives = "C=" + image}), 0);
  dos::FindData found;
  // Both uses fail with the same error, yet the text captured has the message once: the reason is
  // given at the first use and not repeated.
  for (int use = 0; use < 2; ++use) {
    EXPECT_NE(dos::FindFirst("C:\\*.*", 0, found), 0);
    EXPECT_EQ(dos::DosError(), dos::kErrorNotReady);
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Drive C: not ready: " + image +
                     ": not a FAT volume (bad sector size 0) (TESSARY_DRIVES)\n");
}

TEST_F(FatReadTest, ASecondProcessIsLockedOut) {
  Format({"-F", "12"}, 1440);
  auto drive = Mount();
  // The lock works between processes, so the check needs a real second program while this process
  // holds the drive.
  auto run = testing_support::RunProgram(testing_support::ProgramPath("flago"), {"+R", "C:\\*.*"},
                                         {{"TESSARY_DRIVES", "C=" + image}});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "Drive C: not ready: " + image +
                         ": the image is in use by another program (TESSARY_DRIVES)\n"
                         "FLAGO: Drive not ready: C:\\\n");
  std::string problem;
  // The drive opened here is dropped at the end of the statement; `drive` goes on holding the
  // image until it is reset.
  EXPECT_TRUE(dos::OpenImageDrive(image, {}, problem)) << "the same process shares the image";
  drive.reset();
  run = testing_support::RunProgram(testing_support::ProgramPath("flago"), {"+R", "C:\\*.*"},
                                    {{"TESSARY_DRIVES", "C=" + image}});
  // Only the lock is of interest: whatever else the program says about the empty volume does not
  // matter here.
  EXPECT_EQ(run.err.find("in use"), std::string::npos) << run.err;
}

// The child finds on the image what the parent wrote (its batch written back), and the parent
// sees what the child wrote.
TEST_F(FatReadTest, AProgramRunAndWaitedForMayUseTheImage) {
  Format({"-F", "12"}, 1440);
  auto staged = dir.WriteFile("staged", "from the child\n");
  // The exit codes tell the failures apart: 9 if the parent still holds the lock, 8 if its file
  // has not reached the image. Only then does the script replace PARENT.TXT with CHILD.TXT.
  auto script =
      dir.WriteFile("child.sh",
                    "#!/bin/sh\nflock -n \"$IMG\" true || exit 9\nexport MTOOLS_SKIP_CHECK=1\n"
                    "[ \"$(mtype -i \"$IMG\" ::/PARENT.TXT)\" = parent ] || exit 8\n"
                    "mdel -i \"$IMG\" ::/PARENT.TXT && mcopy -i \"$IMG\" \"$SRC\" ::/CHILD.TXT\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // The script is run without arguments and finds the image and the source file through the
  // environment it inherits.
  setenv("IMG", image.c_str(), 1);
  setenv("SRC", staged.c_str(), 1);
  ASSERT_EQ(dos::StartPlatform({.drives = "C=" + image}), 0);
  dos::Handle handle;
  size_t done = 0;
  ASSERT_EQ(dos::CreateFile("C:\\PARENT.TXT", 0, handle), 0);
  ASSERT_EQ(dos::WriteFile(handle, "parent", 6, done), 0);
  ASSERT_EQ(dos::CloseFile(handle), 0);
  // Has to write out the pending batch and give up the lock before the script starts, or one of
  // the script's two checks fails.
  EXPECT_EQ(dos::RunAndWait(script.c_str()), 0);
  dos::FindData found;
  // The first entry found must be the child's. A directory remembered from before the run would
  // still show PARENT.TXT.
  ASSERT_EQ(dos::FindFirst("C:\\*.*", 0, found), 0);
  EXPECT_STREQ(found.name, "CHILD.TXT");
  // With -n, flock does not wait and exits with 1 when another holder has the lock.
  EXPECT_EQ(testing_support::RunTool("flock", {"-n", image, "true"}).code, 1) << "locked again";
  // The drive list belongs to the whole process, so the platform is started again without this
  // test's image.
  ASSERT_EQ(dos::StartPlatform({}), 0);
}

// Each way of changing the volume must report write protection, while reading goes on working.
TEST_F(FatReadTest, AReadOnlyImageIsAWriteProtectedDrive) {
  Format({"-F", "12"}, 1440);
  auto staged = dir.WriteFile("staged", "kept\n");
  ASSERT_EQ(Mtools("mcopy", {staged.string(), "::/KEPT.TXT"}).code, 0);
  ASSERT_EQ(Mtools("mmd", {"::/D"}).code, 0);
  chmod(image.c_str(), 0444);
  // Taken before the drive is opened and compared after it is closed, so a write put off until
  // closing would show as well.
  std::string before = Bytes();
  {
    auto drive = Mount();
    ASSERT_TRUE(drive);
    EXPECT_EQ(ReadWhole(*drive, "KEPT.TXT"), "kept\n");
    std::unique_ptr<dos::DriveFile> file;
    constexpr int kProtected = dos::kErrorWriteProtect;
    EXPECT_EQ(drive->Open(Path("KEPT.TXT"), dos::Access::kReadWrite, file), kProtected);
    EXPECT_EQ(drive->Create(Path("NEW.TXT"), 0, false, file), kProtected);
    EXPECT_EQ(drive->Delete(Path("KEPT.TXT")), kProtected);
    EXPECT_EQ(drive->Rename(Path("KEPT.TXT"), Path("K.TXT")), kProtected);
    EXPECT_EQ(drive->MakeDirectory(Path("E")), kProtected);
    EXPECT_EQ(drive->RemoveDirectory(Path("D")), kProtected);
    EXPECT_EQ(drive->SetAttributes(Path("KEPT.TXT"), dos::kAttrReadOnly), kProtected);
    char sector[512] = {};
    // Writing sectors goes around files and directories, so it needs a refusal of its own.
    EXPECT_EQ(drive->WriteSectors(0, 1, sector, dos::DiskForm::kLarge), kProtected);
    ASSERT_EQ(drive->Open(Path("KEPT.TXT"), dos::Access::kRead, file), 0);
    // The file was opened for reading, which is allowed, so the refusal has to come from the date
    // change itself and not from Open.
    EXPECT_EQ(file->SetDateTime(0x2121, 0), kProtected);
    // Nothing was written to a protected image: neither has anything to write out.
    (void)file->Close();
    (void)drive->Reset();
  }
  EXPECT_EQ(Bytes(), before);
}

}  // namespace
}  // namespace fat_test
