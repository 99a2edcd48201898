// Image drives writing: every service's result checked by fsck.fat and mtools, the FAT copies
// kept identical, a full disk and a full root, absolute sectors coherent with the files.

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "platform/fat/fat_geometry.h"
#include "platform/fat/fat_long_name.h"
#include "platform/fat/image_drive.h"
#include "platform/fat/tests/fat_test_support.h"
#include "platform/services/dos_name.h"
#include "platform/services/dos_time.h"

namespace fat_test {
namespace {

using testing_support::DosStamp;
using testing_support::DriveKind;
using testing_support::DriveKindName;
using testing_support::TestDrive;

// Each test body runs on a FAT12, a FAT16 and a FAT32 image, with the changes going through a
// mounted drive and the results judged from outside it. Mount opens the image file that `drive`
// owns, and Geometry, RootSector and FatCopy read that same file directly, so they see only what
// has reached it. A test lets the mounted drive go, by a block's end or by reset(), before it
// calls drive.Problems(). The second fixture does the same for FAT32 alone, on images it formats
// itself, and looks at single bytes of FSInfo, the boot sectors and the FATs.
class FatWriteTest : public ::testing::TestWithParam<DriveKind> {
 protected:
  // Each call opens the image anew, so a second Mount in a test sees only what the first left in
  // the file. A failure is reported with the drive's own text, and null goes back to the caller.
  std::unique_ptr<dos::Drive> Mount() {
    std::string problem;
    auto mounted = dos::OpenImageDrive(drive.HostPath(), {}, problem);
    EXPECT_TRUE(mounted) << problem;
    return mounted;
  }
  // The image's layout as its boot sector gives it.
  dos::FatGeometry Geometry() const {
    return GeometryOf(testing_support::ReadHostFile(drive.HostPath()));
  }
  // The first sector of the root directory (on FAT32 of its first cluster).
  uint32_t RootSector() const {
    dos::FatGeometry g = Geometry();
    return g.type == dos::FatType::kFat32 ? g.ClusterSector(g.rootCluster) : g.rootDirFirstSector;
  }
  // The bytes of FAT copy `copy` as the boot sector places it.
  std::string FatCopy(int copy) const {
    std::string bytes = testing_support::ReadHostFile(drive.HostPath());
    dos::FatGeometry g = Geometry();
    // The copies lie back to back after the reserved sectors. With 1 reserved sector of 512 bytes
    // and 9 sectors per FAT, copy 1 starts at 512 + 9 * 512 = 5120. The size_t keeps the product
    // from being worked out in a narrower type.
    size_t perFat = size_t{g.sectorsPerFat} * g.bytesPerSector;
    return bytes.substr(g.reservedSectors * g.bytesPerSector + copy * perFat, perFat);
  }

  // GoogleTest builds a new fixture for each test, so each starts with its own image. It outlives
  // the mounted drives, which lets the checks run after they are gone.
  TestDrive drive{GetParam()};
};

TEST_P(FatWriteTest, ServicesLeaveACleanVolumeThatMtoolsReads) {
  drive.AddFile("LONGNAME\\OLD.TXT", "old");
  // Must match the cluster size of the images, or the sizes below no longer fall on the edges of a
  // cluster.
  const size_t cluster = GetParam() == DriveKind::kFat16 ? 2048 : 512;
  // With 512-byte clusters these are 0, 1, 511, 512, 513, 1543 and 100000: no data at all, a
  // cluster just short, exactly full and just passed, then longer chains.
  const size_t sizes[] = {0, 1, cluster - 1, cluster, cluster + 1, 3 * cluster + 7, 100000};
  {
    auto d = Mount();
    for (size_t size : sizes) {
      std::string content(size, '\0');
      // The pattern repeats every 23 bytes, which divides no cluster size, so neighbouring
      // clusters differ: offset 0 holds 'a', offset 512 holds 'g' (512 % 23 = 6). A cluster read
      // from the wrong place therefore shows.
      for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 23);
      std::string name = "S" + std::to_string(size) + ".BIN";
      ASSERT_EQ(WriteWhole(*d, name, content), 0) << name;
    }
    ASSERT_EQ(d->MakeDirectory(Path("A")), 0);
    ASSERT_EQ(d->MakeDirectory(Path("A\\B")), 0);
    ASSERT_EQ(WriteWhole(*d, "A\\B\\F.TXT", "deep\r\n"), 0);
    ASSERT_EQ(d->Rename(Path("S1.BIN"), Path("ONE.BIN")), 0);
    // For a file, a rename may also lead into another directory; this one has no data, so only its
    // entry moves.
    ASSERT_EQ(d->Rename(Path("S0.BIN"), Path("A\\B\\EMPTY.BIN")), 0);
    ASSERT_EQ(d->Delete(Path("LONGNAME\\OLD.TXT")), 0);
    // Succeeds only because OLD.TXT went first: a directory that still holds a file is refused.
    ASSERT_EQ(d->RemoveDirectory(Path("LONGNAME")), 0);
    ASSERT_EQ(d->SetAttributes(Path("ONE.BIN"), dos::kAttrHidden | dos::kAttrReadOnly), 0);
    std::unique_ptr<dos::DriveFile> file;
    ASSERT_EQ(d->Open(Path("A\\B\\F.TXT"), dos::Access::kReadWrite, file), 0);
    // Set through the handle, so Close must keep this stamp and not put the current time over it.
    // The seconds are even because DOS time counts them in steps of two.
    ASSERT_EQ(file->SetDateTime(dos::MakeDosDate(1993, 1, 11), dos::MakeDosTime(15, 30, 20)), 0);
    ASSERT_EQ(file->Close(), 0);
    // Truncation through a write of 0 bytes, and growth past the end.
    ASSERT_EQ(d->Open(Path("S100000.BIN"), dos::Access::kReadWrite, file), 0);
    uint64_t position = 0;
    size_t done = 0;
    ASSERT_EQ(file->Seek(700, dos::SeekOrigin::kStart, position), 0);
    // Cuts the file from 100000 bytes to 700, the current position, and must give back the
    // clusters behind it.
    ASSERT_EQ(file->Write("", 0, done), 0);
    ASSERT_EQ(file->Seek(5000, dos::SeekOrigin::kStart, position), 0);
    // Writing 3 bytes at 5000 makes the file 5003 bytes long. The gap from 700 to 4999 must read
    // as zeros, not as the old pattern that its clusters may still hold.
    ASSERT_EQ(file->Write("end", 3, done), 0);
    ASSERT_EQ(file->Close(), 0);
  }
  EXPECT_EQ(drive.Problems(), std::nullopt);
  EXPECT_EQ(FatCopy(0), FatCopy(1));
  // S0.BIN and S1.BIN were renamed, so only the sizes above 1 keep their S names. Sorting is by
  // characters, which puts S100000.BIN before S511.BIN.
  std::vector<std::string> names{"A\\", "ONE.BIN"};
  for (size_t size : sizes)
    if (size > 1) names.push_back("S" + std::to_string(size) + ".BIN");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(drive.List(), names);
  EXPECT_EQ(drive.List("A\\B"), (std::vector<std::string>{"EMPTY.BIN", "F.TXT"}));
  EXPECT_EQ(drive.ReadFile("A\\B\\F.TXT"), "deep\r\n");
  EXPECT_EQ(drive.Stamp("A\\B\\F.TXT"), DosStamp(1993, 1, 11, 15, 30, 20));
  EXPECT_EQ(drive.ReadFile("ONE.BIN"), "a");
  EXPECT_EQ(drive.Attributes("ONE.BIN"), dos::kAttrHidden | dos::kAttrReadOnly);
  std::string expected;
  for (size_t i = 0; i < 700; ++i) expected += static_cast<char>('a' + i % 23);
  expected += std::string(5000 - 700, '\0') + "end";
  EXPECT_EQ(drive.ReadFile("S100000.BIN"), expected);
  EXPECT_FALSE(drive.Exists("LONGNAME"));
}

// The 22 characters of the name need two long-name slots of 13 characters each, so with the short
// entry the delete has three slots to free.
TEST_P(FatWriteTest, DeletingMarksTheLongNameSlotsToo) {
  auto staged = drive.Scratch().WriteFile("staged", "x");
  ASSERT_EQ(testing_support::RunTool(
                "mcopy", {"-i", drive.HostPath(), staged.string(), "::/A rather long name.txt"},
                {{"MTOOLS_SKIP_CHECK", "1"}})
                .code,
            0);
  {
    auto d = Mount();
    ASSERT_EQ(Names(*d, ""), std::vector<std::string>{"ARATHE~1.TXT"});
    ASSERT_EQ(d->Delete(Path("ARATHE~1.TXT")), 0);
    EXPECT_TRUE(Names(*d, "").empty());
  }
  std::string bytes = testing_support::ReadHostFile(drive.HostPath());
  size_t root = size_t{RootSector()} * Geometry().bytesPerSector;
  // Looks at the first eight 32-byte slots, more than the three that were used. A first byte of 0
  // means never used and 0xE5 deleted; the cast matters because a signed char holding 0xE5 is
  // negative and would never compare equal.
  for (size_t slot = root; slot < root + 32 * 8; slot += 32) {
    bool free = bytes[slot] == '\0' || static_cast<uint8_t>(bytes[slot]) == 0xE5;
    EXPECT_TRUE(free) << "slot " << (slot - root) / 32;
  }
  EXPECT_EQ(drive.Problems(), std::nullopt);
}

// DOS deletes only the short entry and leaves the long-name slots before it. A new entry that
// reuses the slot must not adopt them: here they even carry the new short name's checksum, as
// when NEWFILE.TXT ("Stale old long name.txt") was deleted under DOS and made again.
TEST_P(FatWriteTest, SlotsLeftBeforeAFreedEntryAreFreedBeforeItIsReused) {
  dos::NameKey key;
  ASSERT_TRUE(dos::MakeNameKey("NEWFILE.TXT", key));
  std::vector<dos::FatEntry> slots;
  // The 23 characters give two slots, and passing `key` puts the checksum of NEWFILE.TXT in them.
  // A checksum test alone could thus not tell them from slots that belong to the new entry.
  ASSERT_TRUE(dos::EncodeLongName("Stale old long name.txt", key, slots));
  dos::FatEntry deleted = dos::MakeEntry(key, dos::kAttrArchive, 0x1A2B, 0);
  // Only the first byte of the short entry changes, as in a DOS delete; the long-name slots before
  // it stay live.
  deleted.bytes[0] = dos::kEntryDeleted;
  slots.push_back(deleted);
  {
    auto d = Mount();
    uint32_t rootSector = RootSector();
    std::vector<char> root(512);
    // The sector is read, changed and written back whole, so the 13 slots behind the three staged
    // ones keep their contents.
    ASSERT_EQ(d->ReadSectors(rootSector, 1, root.data(), dos::DiskForm::kLarge), 0);
    for (size_t i = 0; i < slots.size(); ++i) std::memcpy(&root[32 * i], slots[i].bytes, 32);
    ASSERT_EQ(d->WriteSectors(rootSector, 1, root.data(), dos::DiskForm::kLarge), 0);
    // Slots 0 and 1 still look taken, so slot 2, the deleted entry, is the first free one and the
    // stale slots stand right before it.
    ASSERT_EQ(WriteWhole(*d, "NEWFILE.TXT", "new"), 0);
    dos::DirEntry entry;
    ASSERT_EQ(d->Lookup(Path("NEWFILE.TXT"), entry), 0);
    EXPECT_EQ(entry.longName, "");
  }
  EXPECT_EQ(drive.Problems(), std::nullopt);
  auto listed = testing_support::RunTool("mdir", {"-/", "-b", "-i", drive.HostPath(), "::/"},
                                         testing_support::MtoolsEnvironment());
  // The lookup above shows the drive's own view; this shows that the slots on the disk no longer
  // give the file a long name either.
  EXPECT_EQ(listed.out, "::/NEWFILE.TXT\n");
}

TEST_P(FatWriteTest, DirectoriesAreNeverRenamedOrMoved) {
  drive.AddDirectory("OLD");
  drive.AddDirectory("OTHER");
  auto d = Mount();
  EXPECT_EQ(d->Rename(Path("OLD"), Path("NEW")), dos::kErrorAccessDenied);
  EXPECT_EQ(d->Rename(Path("OLD"), Path("OTHER\\OLD")), dos::kErrorAccessDenied);
  EXPECT_EQ(Names(*d, ""), (std::vector<std::string>{"OLD", "OTHER"}));
}

TEST_P(FatWriteTest, RefusalsFollowDos) {
  drive.AddFile("RO.TXT", "r", dos::kAttrReadOnly | dos::kAttrArchive);
  drive.AddFile("D\\IN.TXT", "i");
  drive.AddFile("TAKEN.TXT", "t");
  auto d = Mount();
  std::unique_ptr<dos::DriveFile> file;
  EXPECT_EQ(d->Delete(Path("RO.TXT")), dos::kErrorAccessDenied);
  EXPECT_EQ(d->Create(Path("RO.TXT"), 0, false, file), dos::kErrorAccessDenied);
  EXPECT_EQ(d->Open(Path("RO.TXT"), dos::Access::kWrite, file), dos::kErrorAccessDenied);
  // With `true`, Create makes new files only and refuses a name that exists. With `false`, as for
  // RO.TXT above, it would empty the existing file, which the read-only attribute forbids.
  EXPECT_EQ(d->Create(Path("TAKEN.TXT"), 0, true, file), dos::kErrorFileExists);
  EXPECT_EQ(d->Rename(Path("TAKEN.TXT"), Path("RO.TXT")), dos::kErrorFileExists);
  // Succeeds, so the check for a taken target must not count the file being renamed.
  EXPECT_EQ(d->Rename(Path("TAKEN.TXT"), Path("TAKEN.TXT")), 0);
  EXPECT_EQ(d->MakeDirectory(Path("D")), dos::kErrorFileExists);
  EXPECT_EQ(d->RemoveDirectory(Path("D")), dos::kErrorDirectoryNotEmpty);
  EXPECT_EQ(d->RemoveDirectory(Path("TAKEN.TXT")), dos::kErrorPathNotFound);
  EXPECT_EQ(d->Delete(Path("D")), dos::kErrorAccessDenied);
  EXPECT_EQ(d->Create(Path("NO\\X.TXT"), 0, false, file), dos::kErrorPathNotFound);
  EXPECT_EQ(d->Create(Path("BAD*.TXT"), 0, false, file), dos::kErrorPathNotFound);
  // An open file is neither deleted, renamed nor truncated under its handle.
  ASSERT_EQ(d->Open(Path("TAKEN.TXT"), dos::Access::kRead, file), 0);
  // A handle of its own for the Create below, so that `file` goes on holding TAKEN.TXT open.
  std::unique_ptr<dos::DriveFile> other;
  EXPECT_EQ(d->Delete(Path("TAKEN.TXT")), dos::kErrorAccessDenied);
  EXPECT_EQ(d->Rename(Path("TAKEN.TXT"), Path("T.TXT")), dos::kErrorAccessDenied);
  EXPECT_EQ(d->Create(Path("TAKEN.TXT"), 0, false, other), dos::kErrorAccessDenied);
  // The delete that follows shows whether the file was let go.
  (void)file->Close();
  EXPECT_EQ(d->Delete(Path("TAKEN.TXT")), 0);
}

TEST_P(FatWriteTest, DiskFullGivesShortWritesAndLosesNoCluster) {
  auto d = Mount();
  dos::DiskSpace before;
  ASSERT_EQ(d->FreeSpace(before), 0);
  uint64_t room = before.freeClusters * before.sectorsPerCluster * before.bytesPerSector;
  std::unique_ptr<dos::DriveFile> file;
  ASSERT_EQ(d->Create(Path("BIG.DAT"), 0, false, file), 0);
  // 65520 is no multiple of 512 (127 * 512 + 496), so the writes keep ending inside a cluster and
  // the next must fill the rest of it first.
  std::string chunk(65520, 'z');
  uint64_t written = 0;
  size_t done = chunk.size();
  // A full disk is no error to Write: it returns 0 with fewer bytes done than asked, and that
  // short count ends the loop.
  while (done == chunk.size()) {
    ASSERT_EQ(file->Write(chunk.data(), chunk.size(), done), 0);
    written += done;
  }
  EXPECT_EQ(written, room);
  EXPECT_EQ(file->Write(chunk.data(), 10, done), 0);
  EXPECT_EQ(done, 0u);
  ASSERT_EQ(file->Close(), 0);
  // The name still finds a slot in the root, but its one byte finds no cluster. The empty file
  // stays behind, which is why it is deleted further down.
  EXPECT_EQ(WriteWhole(*d, "MORE.DAT", "x"), dos::kErrorDiskFull);
  EXPECT_EQ(d->MakeDirectory(Path("NEWDIR")), dos::kErrorAccessDenied);
  // The last handle keeps the volume open (and, on FAT32, marked in use) until it goes.
  file.reset();
  d.reset();
  EXPECT_EQ(drive.Problems(), std::nullopt);
  EXPECT_EQ(drive.ReadFile("BIG.DAT").size(), room);

  // A new mount, so the free count compared below comes from what the image holds and not from the
  // first drive's memory.
  d = Mount();
  ASSERT_EQ(d->Delete(Path("BIG.DAT")), 0);
  ASSERT_EQ(d->Delete(Path("MORE.DAT")), 0);
  dos::DiskSpace after;
  ASSERT_EQ(d->FreeSpace(after), 0);
  EXPECT_EQ(after.freeClusters, before.freeClusters);
  d.reset();
  EXPECT_EQ(drive.Problems(), std::nullopt);
}

TEST_P(FatWriteTest, AFullRootDirectoryRefusesNewEntries) {
  auto d = Mount();
  int made = 0;
  // The files are empty and have 8.3 names, so each takes one root slot and no cluster: the root
  // fills up, not the disk.
  for (; made < 1000; ++made) {
    std::unique_ptr<dos::DriveFile> file;
    int error = d->Create(Path("F" + std::to_string(made) + ".TXT"), 0, true, file);
    if (error) {
      EXPECT_EQ(error, dos::kErrorAccessDenied);
      break;
    }
  }
  // FAT32's root is a chain that grows like any directory.
  bool chain = GetParam() == DriveKind::kFat32;
  // 224 and 512 are the entries that the fixed roots hold. The 1000 for FAT32 is just the loop's
  // own bound, reached without a refusal.
  EXPECT_EQ(made, GetParam() == DriveKind::kFat12 ? 224 : chain ? 1000 : 512);
  EXPECT_EQ(d->MakeDirectory(Path("DIR")), chain ? 0 : dos::kErrorAccessDenied);
  d.reset();
  EXPECT_EQ(drive.Problems(), std::nullopt);
}

TEST_P(FatWriteTest, GrowingSubdirectoryTakesZeroedClusters) {
  auto d = Mount();
  ASSERT_EQ(d->MakeDirectory(Path("MANY")), 0);
  // With "." and ".." this makes 302 entries or 9664 bytes, which is 19 clusters of 512 bytes or 5
  // of 2048. Old data left in a newly added cluster would be read as entries and upset the counts
  // below.
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(WriteWhole(*d, "MANY\\N" + std::to_string(i), "n"), 0) << i;
  EXPECT_EQ(Names(*d, "MANY").size(), 302u);
  d.reset();
  EXPECT_EQ(drive.Problems(), std::nullopt);
  EXPECT_EQ(drive.List("MANY").size(), 300u);
}

TEST_P(FatWriteTest, NamesAndPathsFollowEveryChange) {
  using Listing = std::vector<std::string>;
  auto d = Mount();
  dos::DirEntry entry;
  ASSERT_EQ(d->MakeDirectory(Path("D")), 0);
  for (const char* name : {"A", "B", "C"})
    ASSERT_EQ(WriteWhole(*d, std::string("D\\") + name, name), 0);
  ASSERT_EQ(d->Delete(Path("D\\B")), 0);
  EXPECT_EQ(d->Lookup(Path("D\\B"), entry), dos::kErrorFileNotFound);
  // The freed slot is the first free one in the directory, taken before the end.
  ASSERT_EQ(WriteWhole(*d, "D\\E", "e"), 0);
  // A rename within one directory keeps the slot, so F shows up where A stood, ahead of E.
  ASSERT_EQ(d->Rename(Path("D\\A"), Path("D\\F")), 0);
  EXPECT_EQ(Names(*d, "D"), (Listing{".", "..", "F", "E", "C"}));
  EXPECT_EQ(d->Lookup(Path("D\\A"), entry), dos::kErrorFileNotFound);
  EXPECT_EQ(ReadWhole(*d, "D\\F"), "A");
  // A directory removed and made again: the path walked before leads to the new one.
  for (const char* name : {"F", "E", "C"}) ASSERT_EQ(d->Delete(Path(std::string("D\\") + name)), 0);
  ASSERT_EQ(d->RemoveDirectory(Path("D")), 0);
  // FILL may take the clusters that D and its files gave up, so the new D can land elsewhere. A
  // remembered path to the old place would then read FILL's data as entries or write NEW into it,
  // which the last check would show.
  ASSERT_EQ(WriteWhole(*d, "FILL", std::string(5000, 'f')), 0);
  ASSERT_EQ(d->MakeDirectory(Path("D")), 0);
  ASSERT_EQ(WriteWhole(*d, "D\\NEW", "n"), 0);
  EXPECT_EQ(Names(*d, "D"), (Listing{".", "..", "NEW"}));
  EXPECT_EQ(d->Lookup(Path("D\\C"), entry), dos::kErrorFileNotFound);
  d.reset();
  EXPECT_EQ(drive.Problems(), std::nullopt);
  EXPECT_EQ(drive.List("D"), Listing{"NEW"});
  EXPECT_EQ(drive.ReadFile("FILL"), std::string(5000, 'f'));
}

TEST_P(FatWriteTest, AbsoluteSectorsAreCoherentWithTheFiles) {
  drive.AddFile("FIRST.TXT", "1");
  auto d = Mount();
  std::vector<char> boot(512);
  ASSERT_EQ(d->ReadSectors(0, 1, boot.data(), dos::DiskForm::kLarge), 0);
  uint32_t fatSector = Geometry().reservedSectors, rootSector = RootSector();

  // A growing file's chain is visible to a sector read before the handle closes.
  std::unique_ptr<dos::DriveFile> file;
  ASSERT_EQ(d->Create(Path("GROW.DAT"), 0, false, file), 0);
  size_t done = 0;
  ASSERT_EQ(file->Write(std::string(3000, 'g').data(), 3000, done), 0);
  std::vector<uint8_t> fat(512);
  ASSERT_EQ(d->ReadSectors(fatSector, 1, fat.data(), dos::DiskForm::kLarge), 0);
  // FIRST.TXT takes the first free cluster (2; on FAT32 3, after the root), GROW.DAT the next.
  size_t link = GetParam() == DriveKind::kFat32 ? 4 * 4 : 2 * 3;
  EXPECT_NE(fat[link] | fat[link + 1], 0) << "the first cluster of GROW.DAT links to the next";
  ASSERT_EQ(file->Close(), 0);

  // A directory entry rewritten by a sector write is what the services see next.
  std::vector<char> root(512);
  ASSERT_EQ(d->ReadSectors(rootSector, 1, root.data(), dos::DiskForm::kLarge), 0);
  // An entry stores its name as 8 + 3 characters padded with spaces, without the dot. This makes
  // sure that slot 0 is the right one before it is overwritten.
  ASSERT_EQ(std::string(root.data(), 11), "FIRST   TXT");
  // Only the 11 name bytes change; the first cluster and the size stay, so the content "1" must be
  // found under the new name.
  std::memcpy(root.data(), "SECOND  TXT", 11);
  ASSERT_EQ(d->WriteSectors(rootSector, 1, root.data(), dos::DiskForm::kLarge), 0);
  EXPECT_EQ(Names(*d, ""), (std::vector<std::string>{"SECOND.TXT", "GROW.DAT"}));
  EXPECT_EQ(ReadWhole(*d, "SECOND.TXT"), "1");

  // The old 16-bit call reaches only volumes of up to 65,535 sectors.
  int small = d->ReadSectors(0, 1, boot.data(), dos::DiskForm::kSmall);
  EXPECT_EQ(small, GetParam() == DriveKind::kFat12 ? 0 : dos::kErrorInvalidParameter);
  EXPECT_NE(d->ReadSectors(0xFFFFFFF0u, 1, boot.data(), dos::DiskForm::kLarge), 0);
  // The content read back afterwards shows what the flush kept.
  (void)d->Reset();
  EXPECT_EQ(ReadWhole(*d, "GROW.DAT"), std::string(3000, 'g'));
}

TEST_P(FatWriteTest, NewEntriesTakeLongNamesThatMtoolsReads) {
  drive.AddDirectory("SUB");
  const std::string longest(255, 'n');
  {
    auto mounted = Mount();
    std::unique_ptr<dos::DriveFile> file;
    // Twelve slots of SUB's first sector go to these; the 255 characters' twenty slots and
    // entry then run into clusters that SUB grows by.
    ASSERT_EQ(mounted->MakeDirectoryNamed(Path("SUB\\COMMAN~1"), "Commander Keen"), 0);
    // Thirteen characters fill one long-name slot exactly, leaving no room in it for a terminator.
    ASSERT_EQ(mounted->CreateNamed(Path("SUB\\EXACTL~1.TXT"), "Exactly 13 ch", 0, true, file), 0);
    ASSERT_EQ(file->Close(), 0);
    // Twenty slots and the short entry take 21 * 32 = 672 bytes, more than a sector, so the name
    // has to be written and put together again across sector boundaries.
    ASSERT_EQ(mounted->CreateNamed(Path("SUB\\NNNNNN~1"), longest, 0, true, file), 0);
    size_t done = 0;
    ASSERT_EQ(file->Write("long", 4, done), 0);
    ASSERT_EQ(file->Close(), 0);
    // Taken in another case, or not storable: the 8.3 name alone.
    ASSERT_EQ(mounted->MakeDirectoryNamed(Path("SUB\\COMMAN~2"), "COMMANDER KEEN"), 0);
    ASSERT_EQ(mounted->CreateNamed(Path("SUB\\WHAT~1"), "what?", 0, true, file), 0);
    ASSERT_EQ(file->Close(), 0);
    // Ignoring case as Unicode folds it, not ASCII alone: "ärger" is the name "Ärger" took.
    ASSERT_EQ(
        mounted->CreateNamed(Path("SUB\\RGERLO~1.TXT"), "\xc3\x84rger long.txt", 0, true, file), 0);
    ASSERT_EQ(file->Close(), 0);
    ASSERT_EQ(
        mounted->CreateNamed(Path("SUB\\RGERLO~2.TXT"), "\xc3\xa4rger long.txt", 0, true, file), 0);
    ASSERT_EQ(file->Close(), 0);
    // An existing file keeps its long name.
    ASSERT_EQ(mounted->CreateNamed(Path("SUB\\EXACTL~1.TXT"), "", 0, false, file), 0);
    ASSERT_EQ(file->Close(), 0);
    dos::DirEntry entry;
    ASSERT_EQ(mounted->Lookup(Path("SUB\\NNNNNN~1"), entry), 0);
    EXPECT_EQ(entry.longName, longest);
    ASSERT_EQ(mounted->Lookup(Path("SUB\\RGERLO~1.TXT"), entry), 0);
    EXPECT_EQ(entry.longName, "\xc3\x84rger long.txt");
    ASSERT_EQ(mounted->Lookup(Path("SUB\\RGERLO~2.TXT"), entry), 0);
    EXPECT_EQ(entry.longName, "");
    EXPECT_EQ(ReadWhole(*mounted, "SUB\\NNNNNN~1"), "long");
  }
  EXPECT_EQ(drive.Problems(), std::nullopt);
  auto listed = testing_support::RunTool("mdir", {"-/", "-b", "-i", drive.HostPath(), "::/SUB"},
                                         {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", "/dev/null"}});
  // mdir lists in directory order and marks directories with a final slash. The three names that
  // took no long name appear in their 8.3 form.
  EXPECT_EQ(
      listed.out,
      "::/SUB/Commander Keen/\n::/SUB/Exactly 13 ch\n::/SUB/" + longest +
          "\n::/SUB/COMMAN~2/\n::/SUB/WHAT~1\n::/SUB/\xc3\x84rger long.txt\n::/SUB/RGERLO~2.TXT\n");
}

// What the drive finds by name, by long name and as the next free alias, while long-named
// files come and go in one directory, is what a listing of the directory then shows.
TEST_P(FatWriteTest, LookupsFollowLongNamesAsTheyComeAndGo) {
  drive.AddDirectory("SUB");
  auto d = Mount();
  // Never created, only asked about. It begins like the numbered names, so they compete for the
  // same aliases.
  const std::string sample = "shared prefix name.txt";
  auto longName = [](unsigned n) { return "shared prefix name " + std::to_string(n) + ".txt"; };
  std::map<unsigned, std::string> held;  // long name number -> the 8.3 name it was given
  unsigned seed = 7;
  for (int step = 0; step < 300; ++step) {
    // A fixed seed and wrapping unsigned arithmetic repeat the same steps on every run. Step 0
    // gives 7 * 1103515245 + 12345 = 3429651764 modulo 2^32, whose bits 16 to 21 make n = 44.
    seed = seed * 1103515245 + 12345;
    unsigned n = seed >> 16 & 63;
    SCOPED_TRACE("step " + std::to_string(step) + ", " + longName(n));
    std::unique_ptr<dos::DriveFile> file;
    auto there = held.find(n);
    // A name not held is created under the alias the drive proposes. For a held one, bit 24 picks
    // between deleting it and emptying it, which must leave its long name alone.
    if (there == held.end()) {
      std::string alias;
      ASSERT_EQ(d->FreeAlias(Path("SUB"), longName(n), alias), 0);
      ASSERT_EQ(d->CreateNamed(Path("SUB\\" + alias), longName(n), 0, true, file), 0);
      ASSERT_EQ(file->Close(), 0);
      held[n] = alias;
    } else if (seed >> 24 & 1) {
      ASSERT_EQ(d->Delete(Path("SUB\\" + there->second)), 0);
      held.erase(there);
    } else {
      ASSERT_EQ(d->CreateNamed(Path("SUB\\" + there->second), "", 0, false, file), 0);
      ASSERT_EQ(file->Close(), 0);
    }
    std::vector<dos::DirEntry> listed;
    ASSERT_EQ(d->ListDirectory(Path("SUB"), listed), 0);
    std::set<std::string> names;
    for (const dos::DirEntry& entry : listed) names.insert(entry.name);
    // Goes through all 64 numbers, not just the one touched, so a name that was deleted but is
    // still remembered, or one lost through a neighbour's change, is noticed at the step that
    // caused it.
    for (unsigned m = 0; m < 64; ++m) {
      std::string found;
      auto kept = held.find(m);
      int error = d->FindLongName(Path("SUB"), longName(m), found);
      if (kept == held.end()) {
        EXPECT_EQ(error, dos::kErrorFileNotFound) << longName(m);
        continue;
      }
      EXPECT_EQ(error, 0) << longName(m);
      EXPECT_EQ(found, kept->second) << longName(m);
      dos::DirEntry entry;
      ASSERT_EQ(d->Lookup(Path("SUB\\" + kept->second), entry), 0);
      EXPECT_EQ(entry.longName, longName(m));
      EXPECT_TRUE(names.count(kept->second)) << kept->second;
    }
    // The next free alias is the lowest tail that the listing lacks.
    std::string alias, lowest;
    ASSERT_EQ(d->FreeAlias(Path("SUB"), sample, alias), 0);
    dos::AliasParts parts = dos::AliasPartsOf(sample);
    // Ends by itself: at most 64 files are held, so one of the first 65 tails must be free.
    for (unsigned tail = 1; lowest.empty(); ++tail)
      if (!names.count(dos::FormAlias(parts, tail))) lowest = dos::FormAlias(parts, tail);
    EXPECT_EQ(alias, lowest);
    // The two extra names are "." and "..".
    EXPECT_EQ(names.size(), held.size() + 2);
  }
  d.reset();
  EXPECT_EQ(drive.Problems(), std::nullopt);
}

// The last argument names each instance after its drive kind instead of its index, so a failing
// test tells which kind it ran on.
INSTANTIATE_TEST_SUITE_P(Kinds, FatWriteTest,
                         ::testing::Values(DriveKind::kFat12, DriveKind::kFat16, DriveKind::kFat32),
                         [](const auto& info) { return DriveKindName(info.param); });

class Fat32WriteTest : public ImageTest {
 protected:
  // Reads four bytes with the lowest first: 01 02 00 00 gives 0x201 = 513. The cast keeps bytes
  // from 0x80 up from being sign-extended over the others.
  uint32_t Long(const std::string& bytes, size_t at) const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
  }
};

TEST_F(Fat32WriteTest, FsInfoCountsStayTrueAndTheBackupBootSectorAlone) {
  // 40960 KiB at one 512-byte sector per cluster is 81920 sectors, enough to stay above the 65,525
  // clusters that FAT32 needs at least.
  Format({"-F", "32", "-s", "1"}, 40960);
  std::string before = Bytes();
  const size_t kFsInfo = 512, kBackup = 6 * 512;
  {
    auto drive = Mount();
    ASSERT_TRUE(drive);
    ASSERT_EQ(WriteWhole(*drive, "A.DAT", std::string(5000, 'a')), 0);
    ASSERT_EQ(drive->MakeDirectory(Path("DIR")), 0);
    ASSERT_EQ(WriteWhole(*drive, "DIR\\B.DAT", std::string(700, 'b')), 0);
    // After every write-back of a batch, not only when the drive closes.
    ASSERT_EQ(drive->Reset(), 0);
    dos::DiskSpace space;
    ASSERT_EQ(drive->FreeSpace(space), 0);
    // Bytes() reads the image file while the drive is still mounted, so the count is there only
    // because Reset wrote it out. Offset 488 of FSInfo holds the free cluster count.
    EXPECT_EQ(Long(Bytes(), kFsInfo + 488), space.freeClusters);
    EXPECT_EQ(testing_support::FsckProblems(image), std::nullopt);
    ASSERT_EQ(drive->Delete(Path("A.DAT")), 0);
    ASSERT_EQ(drive->Reset(), 0);
    ASSERT_EQ(drive->FreeSpace(space), 0);
    EXPECT_EQ(Long(Bytes(), kFsInfo + 488), space.freeClusters);
    uint32_t next = Long(Bytes(), kFsInfo + 492);
    // Offset 492 holds the hint where to look for a free cluster. Cluster numbers start at 2, so
    // the last valid one is totalClusters + 1.
    EXPECT_TRUE(next >= 2 && next < space.totalClusters + 2) << next;
  }
  std::string after = Bytes();
  EXPECT_EQ(testing_support::FsckProblems(image), std::nullopt);
  // Sectors 6 to 8, the backup of the boot sector and the two that follow it, must be byte for
  // byte as mkfs.fat left them, and so must the main boot sector.
  EXPECT_EQ(after.substr(kBackup, 3 * 512), before.substr(kBackup, 3 * 512));
  EXPECT_EQ(after.substr(0, 512), before.substr(0, 512));
  EXPECT_EQ(Mtools("mtype", {"::/DIR/B.DAT"}).out, std::string(700, 'b'));
}

TEST_F(Fat32WriteTest, WithoutMirroringOnlyTheActiveFatChanges) {
  Format({"-F", "32", "-s", "1"}, 40960);
  std::string bytes = Bytes();
  uint32_t reserved = static_cast<uint8_t>(bytes[0x0E]) | static_cast<uint8_t>(bytes[0x0F]) << 8;
  size_t perFat = size_t{Long(bytes, 0x24)} * 512, first = reserved * 512;
  // Bit 7 turns mirroring off and the low bits number the active FAT, counted from 0: 0x81 = 0x80
  // + 1.
  bytes[0x28] = static_cast<char>(0x81);  // mirroring off, the second FAT active
  WriteBytes(bytes);
  {
    auto drive = Mount();
    ASSERT_TRUE(drive);
    ASSERT_EQ(WriteWhole(*drive, "ONLY.DAT", std::string(3000, 'o')), 0);
  }
  std::string after = Bytes();
  // `bytes` was taken after the flag was set, so any difference in the first FAT comes from the
  // drive's own writes.
  EXPECT_EQ(after.substr(first, perFat), bytes.substr(first, perFat)) << "the first FAT changed";
  EXPECT_NE(after.substr(first + perFat, perFat), bytes.substr(first + perFat, perFat));
  auto drive = Mount();
  // Six clusters of 512 bytes hold the file, and only the second FAT knows their chain, so reading
  // it whole shows that a new mount follows the active FAT too.
  EXPECT_EQ(ReadWhole(*drive, "ONLY.DAT"), std::string(3000, 'o'));
}

}  // namespace
}  // namespace fat_test
