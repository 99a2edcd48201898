// RELOKA end to end: the built program on host directories and on FAT12, FAT16 and FAT32 images
// made by mkfs.fat and filled by mtools. After every move on an image fsck.fat must find it
// clean and mtools must show every file at its new place.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "mover/tests/mover_fixture.h"

namespace {

namespace fs = std::filesystem;

using mover_testing::RunReloka;
using mover_testing::Snapshot;
using testing_support::DosStamp;
using testing_support::DriveKind;
using testing_support::RunResult;
using testing_support::TestDrive;

using Tree = std::map<std::string, std::string>;

// The leading \a is the bell character and part of the expected bytes. The tests expect this text
// after the specific message when a sector write fails. A failed read, a failed placeholder or a
// failed check through DOS is expected without it.
constexpr char kDiskWarning[] = "\aWarning: Your disk may be corrupted !\n";

/// A small tree with files at two levels.
void AddSampleTree(TestDrive& drive, const std::string& at) {
  // The three files differ in how they use the disk. A.TXT fits in one cluster, B.DOC needs a
  // chain (3000 bytes take six clusters of 512 bytes), and C is empty and so owns no cluster.
  drive.AddFile(at + "\\A.TXT", "alpha");
  drive.AddFile(at + "\\SUB\\B.DOC", std::string(3000, 'b'));
  drive.AddFile(at + "\\SUB\\DEEP\\C", "");
}

// What Snapshot returns for a directory filled by AddSampleTree, with keys relative to that
// directory. The two must change together. An empty string stands for a directory as well as for
// the empty file C, so just the '\' at the end of the key tells them apart.
const Tree kSampleTree = {{"A.TXT", "alpha"},
                          {"SUB\\", ""},
                          {"SUB\\B.DOC", std::string(3000, 'b')},
                          {"SUB\\DEEP\\", ""},
                          {"SUB\\DEEP\\C", ""}};

/// The summary after `count` moves.
std::string Summary(int count) {
  // Printed also for a count of 0, when each match was refused. Runs that stop on a disk error,
  // find no match or reject the command line print no summary, which is why those tests expect an
  // empty output instead of Summary(0).
  return "  " + std::to_string(count) + " directory(s) moved.\n";
}

// Uses EXPECT and not ASSERT, so the checks of the tree that follow still run and show what a
// damaged volume holds.
void ExpectClean(const TestDrive& drive) {
  EXPECT_EQ(drive.Problems(), std::nullopt);
}

// Shared by ImageMoveTest and DiskFailureTest. InterruptedMoveTest has a list of its own, without
// FAT12.
const auto kImageKinds = ::testing::Values(DriveKind::kFat12, DriveKind::kFat16, DriveKind::kFat32);

// GoogleTest appends this to the test's name, so the name of each kind must be unique and made of
// letters, digits and underscores.
std::string KindName(const ::testing::TestParamInfo<DriveKind>& info) {
  return testing_support::DriveKindName(info.param);
}

/// Every path on the image as mtools shows it, with long names where entries have them.
std::vector<std::string> ImagePaths(const TestDrive& drive) {
  // Pointing MTOOLSRC at /dev/null keeps the settings of the user's own mtools configuration out
  // of the listing. The paths come back in mtools form, "::/WORK/SHORT/", with a slash after a
  // directory.
  RunResult listed = testing_support::RunTool(
      "mdir", {"-/", "-b", "-i", drive.HostPath(), "::/"},
      {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", "/dev/null"}, {"LC_ALL", "C.UTF-8"}});
  std::vector<std::string> paths;
  std::stringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) paths.push_back(line);
  // mdir lists entries in the order of their slots, which depends on where a move found a free
  // one. Sorting lets the tests compare whole lists without fixing that order.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Holds no state: each test, and each case inside a test, makes its own drive of the given kind,
// so one damaged image can't spoil the next check.
class ImageMoveTest : public ::testing::TestWithParam<DriveKind> {};

INSTANTIATE_TEST_SUITE_P(Images, ImageMoveTest, kImageKinds, KindName);

// Covers both values that ".." can take: first the cluster of ARCHIVE, then, for a move into the
// root, 0. The second run starts from the result of the first, so it also proves that a moved
// directory can be moved again.
TEST_P(ImageMoveTest, MovesToAnotherParentByRewritingEntries) {
  TestDrive drive(GetParam());
  drive.AddDirectory("WORK\\OLD1", 0x20, DosStamp(1990, 5, 6, 7, 8, 10));
  AddSampleTree(drive, "WORK\\OLD1");
  drive.AddDirectory("ARCHIVE");
  // The backslash at the end makes ARCHIVE the parent, and OLD1 keeps its name. Without it the
  // last part would be the directory's new name, as in the rename test below.
  RunResult result = RunReloka(drive, {"C:\\WORK\\OLD1", "C:\\ARCHIVE\\"});
  // The dot after OLD1 belongs to the name: a name without an extension is printed with its dot.
  // NEW.DIR in the next test therefore gets no second one.
  EXPECT_EQ(result.out, "Moved to C:\\ARCHIVE\\OLD1.\n" + Summary(1));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.code, 0);
  ExpectClean(drive);  // fsck.fat also checks that ".." names the new parent
  EXPECT_EQ(Snapshot(drive, "ARCHIVE\\OLD1"), kSampleTree);
  EXPECT_FALSE(drive.Exists("WORK\\OLD1"));
  // OLD1 was made with the archive bit and a stamp of 1990. After a move to another parent the
  // entry has the plain directory attribute 0x10 and another stamp, so it is a new entry and not a
  // copy of the old one. A rename in place keeps both.
  EXPECT_EQ(drive.Attributes("ARCHIVE\\OLD1"), 0x10);
  EXPECT_NE(drive.Stamp("ARCHIVE\\OLD1"), DosStamp(1990, 5, 6, 7, 8, 10));

  // Into the root: ".." becomes 0.
  result = RunReloka(drive, {"C:\\ARCHIVE\\OLD1\\SUB", "C:\\"});
  EXPECT_EQ(result.out, "Moved to C:\\SUB.\n" + Summary(1));
  EXPECT_EQ(result.code, 0);
  ExpectClean(drive);
  EXPECT_EQ(Snapshot(drive, "SUB"),
            Tree({{"B.DOC", std::string(3000, 'b')}, {"DEEP\\", ""}, {"DEEP\\C", ""}}));
}

// The counterpart of the move to another parent: here the directory stays in WORK, so its entry is
// rewritten where it stands. The neighbour NOTE.TXT shows that the rest of the directory is left
// alone.
TEST_P(ImageMoveTest, RenamesInPlaceKeepingTheEntry) {
  TestDrive drive(GetParam());
  uint32_t stamp = DosStamp(1990, 5, 6, 7, 8, 10);
  drive.AddDirectory("WORK\\OLD1", 0x20, stamp);
  AddSampleTree(drive, "WORK\\OLD1");
  drive.AddFile("WORK\\NOTE.TXT", "note");
  RunResult result = RunReloka(drive, {"C:\\WORK\\OLD1", "C:\\WORK\\NEW.DIR"});
  EXPECT_EQ(result.out, "Moved to C:\\WORK\\NEW.DIR\n" + Summary(1));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.code, 0);
  ExpectClean(drive);
  EXPECT_EQ(drive.List("WORK"), std::vector<std::string>({"NEW.DIR\\", "NOTE.TXT"}));
  EXPECT_EQ(Snapshot(drive, "WORK\\NEW.DIR"), kSampleTree);
  // 0x30 is the directory bit 0x10 together with the archive bit 0x20 given above. Together with
  // the unchanged stamp it proves that only the name in the entry was replaced.
  EXPECT_EQ(drive.Attributes("WORK\\NEW.DIR"), 0x30);
  EXPECT_EQ(drive.Stamp("WORK\\NEW.DIR"), stamp);
}

TEST_P(ImageMoveTest, WildcardsAndRecursionKeepOrFlattenTheStructure) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::vector<std::string> moved;  // where OLD1, OLD2 and OLD3 end up (empty: not moved)
  };
  // In the first two cases OLD2 is reported before OLD1 because the walk handles the matches in
  // WORK itself before it enters A and PROJ. With /CREATE the part of the path matched by the
  // wildcards is rebuilt: WORK\A\OLD1 becomes ARCHIVE\A\OLD1, and ARCHIVE is made on the way. With
  // /FLATTEN the three land side by side in KEEP. The last case matches PROJ but not A, and gives
  // the option as /C.
  const Case cases[] = {
      {{"C:\\WORK\\...\\OLD*", "C:\\ARCHIVE\\", "/CREATE"},
       "Moved to C:\\ARCHIVE\\OLD2.\nMoved to C:\\ARCHIVE\\A\\OLD1.\n"
       "Moved to C:\\ARCHIVE\\PROJ\\OLD3.\n" +
           Summary(3),
       {"ARCHIVE\\A\\OLD1", "ARCHIVE\\OLD2", "ARCHIVE\\PROJ\\OLD3"}},
      {{"C:\\WORK\\...\\OLD*", "C:\\KEEP\\", "/FLATTEN"},
       "Moved to C:\\KEEP\\OLD2.\nMoved to C:\\KEEP\\OLD1.\nMoved to C:\\KEEP\\OLD3.\n" +
           Summary(3),
       {"KEEP\\OLD1", "KEEP\\OLD2", "KEEP\\OLD3"}},
      {{"C:\\WORK\\P*\\OLD*", "C:\\ARCHIVE\\", "/C"},
       "Moved to C:\\ARCHIVE\\PROJ\\OLD3.\n" + Summary(1),
       {"WORK\\A\\OLD1", "WORK\\OLD2", "ARCHIVE\\PROJ\\OLD3"}},
  };
  for (const Case& c : cases) {
    TestDrive drive(GetParam());
    drive.AddFile("WORK\\A\\OLD1\\ONE.TXT", "1");
    drive.AddFile("WORK\\OLD2\\TWO.TXT", "2");
    drive.AddFile("WORK\\PROJ\\OLD3\\THREE.TXT", "3");
    // KEEP is made beforehand since the /FLATTEN case doesn't ask for directories to be created.
    // ARCHIVE is left out on purpose, so that the other two cases have to make it.
    drive.AddDirectory("KEEP");
    RunResult result = RunReloka(drive, c.args);
    EXPECT_EQ(result.out, c.out) << c.args[0];
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.code, 0);
    ExpectClean(drive);
    // The indexes follow the numbers of OLD1 to OLD3, not the order of the messages. In the last
    // case the directories that don't match are looked up at their old paths, which proves they
    // were left there.
    EXPECT_EQ(drive.ReadFile(c.moved[0] + "\\ONE.TXT"), "1");
    EXPECT_EQ(drive.ReadFile(c.moved[1] + "\\TWO.TXT"), "2");
    EXPECT_EQ(drive.ReadFile(c.moved[2] + "\\THREE.TXT"), "3");
  }
}

// /CREATE tries to make ARCHIVE, but a file has that name. The refusal counts as a failed match:
// the summary still appears with 0, and the exit code is 4 because nothing was moved.
TEST_P(ImageMoveTest, DestinationThatCannotBeMadeIsReported) {
  TestDrive drive(GetParam());
  drive.AddFile("WORK\\OLD1\\F", "f");
  drive.AddFile("ARCHIVE", "a file in the way");
  RunResult result = RunReloka(drive, {"C:\\WORK\\OLD*", "C:\\ARCHIVE\\", "/CREATE"});
  EXPECT_EQ(result.out, Summary(0));
  EXPECT_EQ(result.err, "Can't make directory C:\\ARCHIVE\\: File exists\n");
  EXPECT_EQ(result.code, 4);
  ExpectClean(drive);
  EXPECT_EQ(drive.ReadFile("WORK\\OLD1\\F"), "f");
}

TEST_P(ImageMoveTest, NamePatternRenamesWhileMoving) {
  TestDrive drive(GetParam());
  drive.AddFile("A\\X.TMP\\F", "f");
  drive.AddFile("A\\Y.TMP\\G", "g");
  drive.AddDirectory("A\\Z.KEP");
  drive.AddDirectory("B");
  // The destination's last part has an extension but no name, so each directory keeps its own name
  // and takes the new extension: X.TMP becomes X.OLD. Z.KEP doesn't match and stays in A.
  RunResult result = RunReloka(drive, {"C:\\A\\*.TMP", "C:\\B\\.OLD"});
  EXPECT_EQ(result.out, "Moved to C:\\B\\X.OLD\nMoved to C:\\B\\Y.OLD\n" + Summary(2));
  EXPECT_EQ(result.code, 0);
  ExpectClean(drive);
  // Snapshots the drive from its root, so a leftover of X.TMP or Y.TMP in A would show up as an
  // extra key.
  EXPECT_EQ(Snapshot(drive, ""), Tree({{"A\\", ""},
                                       {"A\\Z.KEP\\", ""},
                                       {"B\\", ""},
                                       {"B\\X.OLD\\", ""},
                                       {"B\\X.OLD\\F", "f"},
                                       {"B\\Y.OLD\\", ""},
                                       {"B\\Y.OLD\\G", "g"}}));
}

// Three runs on one drive, each starting from what the last one left. A hidden directory is passed
// over without a message, a read-only one is refused with a message. The exit code is 3 when
// something moved and something was refused, and 4 when the refusal is all that happened.
TEST_P(ImageMoveTest, ReadOnlyRefusedHiddenOnlyWhenAsked) {
  TestDrive drive(GetParam());
  drive.AddDirectory("WORK\\HID", 0x02);
  drive.AddDirectory("WORK\\PLAIN");
  drive.AddDirectory("WORK\\RO", 0x01);
  drive.AddDirectory("NEW");
  RunResult result = RunReloka(drive, {"C:\\WORK\\*", "C:\\NEW\\"});
  EXPECT_EQ(result.out, "Moved to C:\\NEW\\PLAIN.\n" + Summary(1));
  EXPECT_EQ(result.err, "Won't move C:\\WORK\\RO: Directory is Read-Only\n");
  EXPECT_EQ(result.code, 3);

  // PLAIN is gone by now, so +H leaves HID as the one directory that can move.
  result = RunReloka(drive, {"C:\\WORK\\*", "C:\\NEW\\", "+H"});
  EXPECT_EQ(result.out, "Moved to C:\\NEW\\HID.\n" + Summary(1));
  EXPECT_EQ(result.err, "Won't move C:\\WORK\\RO: Directory is Read-Only\n");
  EXPECT_EQ(result.code, 3);

  // Just RO is left in WORK: the same refusal as before now gives 4 instead of 3, since no
  // directory was moved beside it.
  result = RunReloka(drive, {"C:\\WORK\\*", "C:\\NEW\\"});
  EXPECT_EQ(result.out, Summary(0));
  EXPECT_EQ(result.err, "Won't move C:\\WORK\\RO: Directory is Read-Only\n");
  EXPECT_EQ(result.code, 4);
  ExpectClean(drive);
  EXPECT_EQ(drive.List("NEW"), std::vector<std::string>({"HID\\", "PLAIN\\"}));
}

TEST_P(ImageMoveTest, RefusalsLeaveTheImageAsItWas) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The first two destinations lie inside the source, the second being the source itself as its
  // own parent. "C:\OTHER" has no backslash at the end, so it is taken as the new name and not as
  // a place to move into, and an existing directory refuses it just as FILE.TXT does.
  const Case cases[] = {
      {{"C:\\A", "C:\\A\\B\\A"}, "Directory cannot be moved to its own descendant\n"},
      {{"C:\\A", "C:\\A\\"}, "Directory cannot be moved to its own descendant\n"},
      {{"C:\\A", "C:\\OTHER"}, "Can't create new directory C:\\OTHER.: File exists\n"},
      {{"C:\\A", "C:\\FILE.TXT"}, "Can't create new directory C:\\FILE.TXT: File exists\n"},
      // An empty file of the user's is no placeholder of an interrupted move.
      {{"C:\\A", "C:\\OTHER\\"}, "Can't create new directory C:\\OTHER\\A.: File exists\n"},
  };
  for (const Case& c : cases) {
    TestDrive drive(GetParam());
    AddSampleTree(drive, "A\\B");
    drive.AddDirectory("OTHER");
    drive.AddFile("OTHER\\A", "");
    drive.AddFile("FILE.TXT", "file");
    // Taken over the whole drive and compared after the run, so a placeholder left behind by a
    // refused move would be seen wherever it was made. ExpectClean alone would accept such a file.
    Tree before = Snapshot(drive, "");
    RunResult result = RunReloka(drive, c.args);
    EXPECT_EQ(result.out, Summary(0));
    EXPECT_EQ(result.err, c.err) << c.args[1];
    EXPECT_EQ(result.code, 4);
    ExpectClean(drive);
    EXPECT_EQ(Snapshot(drive, ""), before) << c.args[1];
  }
}

// Fifty names and the two dot entries are 52 entries of 32 bytes, or 1664 bytes. DST starts with
// one cluster, so with clusters of 512 bytes it has to grow to four while the moves go on, and
// each added cluster must be linked and cleared correctly for fsck.fat to accept it.
TEST_P(ImageMoveTest, ManyDirectoriesIntoOneGrowItsDirectory) {
  TestDrive drive(GetParam());
  Tree expected;
  for (int i = 10; i < 60; ++i) {
    std::string name = "D" + std::to_string(i);
    drive.AddFile("SRC\\" + name + "\\F.TXT", name);
    expected[name + "\\"] = "";
    expected[name + "\\F.TXT"] = name;
  }
  drive.AddDirectory("DST");
  // /NOLIST drops the line for each directory and leaves the summary, so the expected output stays
  // one line.
  RunResult result = RunReloka(drive, {"C:\\SRC\\*", "C:\\DST\\", "/NOLIST"});
  EXPECT_EQ(result.out, Summary(50));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.code, 0);
  ExpectClean(drive);
  EXPECT_EQ(Snapshot(drive, "DST"), expected);
  EXPECT_EQ(drive.List("SRC"), std::vector<std::string>());
}

// A long name is kept in extra slots in front of the short entry, tied to it by a checksum of the
// short name. A move under the same short name has to carry the slots along, and a rename to
// another short name has to remove them.
TEST_P(ImageMoveTest, LongNamesOfTheOldEntryGoWithIt) {
  TestDrive drive(GetParam());
  drive.AddDirectory("WORK");
  mover_testing::MakeLongNameDirectory(drive, "::/WORK/A folder with a long name");
  mover_testing::MakeLongNameDirectory(drive, "::/WORK/Another long folder");
  // The tests reach a long-named directory by its generated alias, here AFOLDE~1, because the
  // command line and the TestDrive paths are DOS paths.
  drive.AddFile("WORK\\AFOLDE~1\\IN.TXT", "in");
  drive.AddDirectory("NEW");
  RunResult result = RunReloka(drive, {"C:\\WORK\\AFOLDE~1", "C:\\NEW\\"});
  EXPECT_EQ(result.out, "Moved to C:\\NEW\\AFOLDE~1.\n" + Summary(1));
  EXPECT_EQ(result.code, 0);
  ExpectClean(drive);
  EXPECT_EQ(drive.ReadFile("NEW\\AFOLDE~1\\IN.TXT"), "in");

  // Renamed in place, the directory's long name no longer fits it.
  result = RunReloka(drive, {"C:\\WORK\\ANOTHE~1", "C:\\WORK\\SHORT"});
  EXPECT_EQ(result.out, "Moved to C:\\WORK\\SHORT.\n" + Summary(1));
  EXPECT_EQ(result.code, 0);
  ExpectClean(drive);
  EXPECT_EQ(drive.List("WORK"), std::vector<std::string>({"SHORT\\"}));
  // List shows short names, so it can't tell whether slots were carried or dropped. This listing
  // can: the first directory still has its long name under NEW, and the renamed one appears as
  // plain SHORT.
  EXPECT_EQ(ImagePaths(drive),
            (std::vector<std::string>{"::/NEW/", "::/NEW/A folder with a long name/",
                                      "::/NEW/A folder with a long name/IN.TXT", "::/WORK/",
                                      "::/WORK/SHORT/"}));
}

// Both directories have the alias AFOLDE~1 but different long names, so to the user they are two
// names and not one taken twice. The moved directory gets the next free alias instead of the
// refusal that a plain taken name meets in RefusalsLeaveTheImageAsItWas.
TEST_P(ImageMoveTest, AnUnrelatedDirectoryUnderTheSameAliasIsLeftAlone) {
  TestDrive drive(GetParam());
  drive.AddDirectory("WORK");
  mover_testing::MakeLongNameDirectory(drive, "::/WORK/A folder with a long name");
  drive.AddFile("WORK\\AFOLDE~1\\IN.TXT", "in");
  drive.AddDirectory("NEW");
  mover_testing::MakeLongNameDirectory(drive, "::/NEW/A folder unrelated");
  drive.AddFile("NEW\\AFOLDE~1\\OTHER.TXT", "other");
  RunResult result = RunReloka(drive, {"C:\\WORK\\AFOLDE~1", "C:\\NEW\\"});
  EXPECT_EQ(result.err, "");
  // The alias that was chosen is printed, so that the user can find the directory again. This form
  // has no dot after the name, unlike the line for a name that was kept.
  EXPECT_EQ(result.out, "Moved to C:\\NEW\\AFOLDE~2\n" + Summary(1));
  EXPECT_EQ(result.code, 0);
  ExpectClean(drive);
  EXPECT_EQ(ImagePaths(drive),
            (std::vector<std::string>{"::/NEW/", "::/NEW/A folder unrelated/",
                                      "::/NEW/A folder unrelated/OTHER.TXT",
                                      "::/NEW/A folder with a long name/",
                                      "::/NEW/A folder with a long name/IN.TXT", "::/WORK/"}));
  // Read through both aliases to prove that neither tree was merged into the other: ~2 holds the
  // moved file, and ~1 still holds the file that was there before.
  EXPECT_EQ(drive.ReadFile("NEW\\AFOLDE~2\\IN.TXT"), "in");
  EXPECT_EQ(drive.ReadFile("NEW\\AFOLDE~1\\OTHER.TXT"), "other");
}

// Re-creation makes new directories and moves the files one by one, so each long name must be set
// again rather than carried along with a single entry. The tree has one on the moved directory,
// one on a directory below it and one on a file.
TEST_P(ImageMoveTest, TheRecreationMoveKeepsEveryLongName) {
  TestDrive drive(GetParam());
  mover_testing::MakeLongNameDirectory(drive, "::/Old Games");
  mover_testing::MakeLongNameDirectory(drive, "::/Old Games/Commander Keen");
  drive.AddFile("OLDGAM~1\\COMMAN~1\\KEEN1.EXE", "keen");
  testing_support::TempDir staged;
  ASSERT_EQ(
      testing_support::RunTool("mcopy",
                               {"-i", drive.HostPath(), staged.WriteFile("g", "guide").string(),
                                "::/Old Games/Installation Guide.txt"},
                               {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", "/dev/null"}})
          .code,
      0);
  drive.AddDirectory("ARCHIVE");
  // The ",remote" after the drive's entry presents the image as a remote drive, which RELOKA moves
  // by re-creation. Without it the same image would be moved by rewriting entries, and the test
  // would cover nothing new.
  RunResult result = RunReloka(drive, {"C:\\OLDGAM~1", "C:\\ARCHIVE\\"},
                               {{"TESSARY_DRIVES", drive.DrivesEntry() + ",remote"}});
  EXPECT_EQ(result.out, "Moved to C:\\ARCHIVE\\OLDGAM~1.\n" + Summary(1));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.code, 0);
  ExpectClean(drive);
  EXPECT_EQ(ImagePaths(drive),
            (std::vector<std::string>{"::/ARCHIVE/", "::/ARCHIVE/Old Games/",
                                      "::/ARCHIVE/Old Games/Commander Keen/",
                                      "::/ARCHIVE/Old Games/Commander Keen/KEEN1.EXE",
                                      "::/ARCHIVE/Old Games/Installation Guide.txt"}));
  // The file is also read by its short name, which shows that the re-created entry has a working
  // alias beside its long name.
  EXPECT_EQ(drive.ReadFile("ARCHIVE\\OLDGAM~1\\INSTAL~1.TXT"), "guide");
}

/// WORK with five long-named directories; the fifth, FIFTHL~1, holds IN.TXT.
void AddLongNamesAcrossASector(TestDrive& drive) {
  // The lengths of the names matter. A slot holds 13 characters, so names of 14 to 26 characters
  // take two slots and a short entry. A name outside that range, or one more directory in front,
  // would shift the fifth away from the sector boundary that the tests below depend on.
  drive.AddDirectory("WORK");
  // After ".", ".." and four names of two slots and a short entry each, the fifth name's first
  // slot is the last entry of the directory's first sector, the rest opens the second.
  for (const char* name : {"First long folder", "Second long one", "Third long folder",
                           "Fourth long folder", "Fifth long folder"})
    mover_testing::MakeLongNameDirectory(drive, std::string("::/WORK/") + name);
  drive.AddFile("WORK\\FIFTHL~1\\IN.TXT", "in");
}

// The old entry and the start of its long name lie in different sectors, so removing them takes
// more than one sector write. If the slots in the first sector were left behind, fsck.fat would
// report them as belonging to no entry.
TEST_P(ImageMoveTest, LongNameAcrossASectorBoundary) {
  TestDrive drive(GetParam());
  AddLongNamesAcrossASector(drive);
  drive.AddDirectory("NEW");
  RunResult result = RunReloka(drive, {"C:\\WORK\\FIFTHL~1", "C:\\NEW\\FIFTH"});
  EXPECT_EQ(result.out, "Moved to C:\\NEW\\FIFTH.\n" + Summary(1));
  EXPECT_EQ(result.code, 0);
  ExpectClean(drive);
  EXPECT_EQ(drive.ReadFile("NEW\\FIFTH\\IN.TXT"), "in");
  // Checks that the other four long-named directories, whose entries share the first sector with
  // the removed slots, are still there.
  EXPECT_EQ(drive.List("WORK").size(), 4u);
}

// In a DOS subdirectory the pattern * also finds "." and "..". If they counted as matches, a
// directory that holds just a file would give a summary or an error about moving "." instead of
// exit code 2 for no match.
TEST_P(ImageMoveTest, DotEntriesAreNeitherCountedNorMoved) {
  TestDrive drive(GetParam());
  drive.AddFile("A\\FILE.TXT", "x");
  RunResult result = RunReloka(drive, {"C:\\A\\*", "C:\\"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "RELOKA: No directories match C:\\A\\*\n");
  EXPECT_EQ(result.code, 2);

  // The walker enters A with its "." entry; the directories to make still follow.
  drive.AddDirectory("A\\X");
  result = RunReloka(drive, {"C:\\A\\*.*", "C:\\MADE\\", "/CREATE"});
  EXPECT_EQ(result.out, "Moved to C:\\MADE\\X.\n" + Summary(1));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.code, 0);
  ExpectClean(drive);
  // X as the one entry proves that neither of the dot entries was moved or made as a directory in
  // MADE.
  EXPECT_EQ(drive.List("MADE"), std::vector<std::string>({"X\\"}));
}

TEST(RelokaFat32Test, DirectoriesAboveCluster65535MoveByRewritingEntries) {
  TestDrive drive(DriveKind::kFat32);
  // 33 MiB of filler put what follows above cluster 65,535: start clusters need their high word.
  drive.AddFile("FILLER.BIN", std::string(33 << 20, 'f'));
  // The tree and its destination are made after the filler, so that the start cluster of OLD1 as
  // well as the one ".." must be set to lie in the high range.
  AddSampleTree(drive, "HIGH\\OLD1");
  drive.AddDirectory("HIGH\\ARCHIVE");
  RunResult result = RunReloka(drive, {"C:\\HIGH\\OLD1", "C:\\HIGH\\ARCHIVE\\"});
  EXPECT_EQ(result.out, "Moved to C:\\HIGH\\ARCHIVE\\OLD1.\n" + Summary(1));
  EXPECT_EQ(result.err, "");
  ExpectClean(drive);
  EXPECT_EQ(Snapshot(drive, "HIGH\\ARCHIVE\\OLD1"), kSampleTree);
  // Moved by its entries: the directories below keep theirs (a re-created one is new).
  EXPECT_EQ(drive.Stamp("HIGH\\ARCHIVE\\OLD1\\SUB"), testing_support::kDefaultStamp);
  result = RunReloka(drive, {"C:\\HIGH\\ARCHIVE\\OLD1", "C:\\"});
  EXPECT_EQ(result.out, "Moved to C:\\OLD1.\n" + Summary(1));
  EXPECT_EQ(result.code, 0);
  ExpectClean(drive);  // ".." of a directory in the root holds 0
  EXPECT_EQ(Snapshot(drive, "OLD1"), kSampleTree);
  EXPECT_EQ(drive.List("HIGH\\ARCHIVE"), std::vector<std::string>());
}

// C:\\OLD holds the directories D01 .. D15; the first cluster of its chain (the dot entries and
// D01 .. D14) links to a free cluster, so D15 cannot be reached; then the first cluster itself
// is free. After each run the link is mended and the image checked.
TEST(RelokaDamagedImageTest, ADamagedDirectoryIsReportedAfterWhatCouldBeMoved) {
  // OLD needs exactly one cluster for its first 16 entries: the two dot entries and 14 directories
  // of 32 bytes each make 512 bytes. D15 therefore stands alone in the second cluster, behind the
  // link that is broken below.
  TestDrive drive(DriveKind::kFat12);
  std::string moved;
  for (int i = 1; i <= 15; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "D%02d", i);
    drive.AddDirectory(std::string("OLD\\") + name);
    // D15 is left out of the expected lines, as the walk can't get to it.
    if (i <= 14) moved += std::string("Moved to C:\\NEW\\") + name + ".\n";
  }
  drive.AddDirectory("NEW");
  std::vector<uint32_t> chain = drive.Clusters("OLD");
  // The rest of the test depends on this layout. With a chain of another length the link changed
  // below wouldn't be the one between D14 and D15.
  ASSERT_EQ(chain.size(), 2u);
  drive.SetFatEntry(chain[0], 2000);  // a free cluster of the floppy
  // The directories that can be read are moved before the damage is reported, so the summary
  // counts 14 and the exit code is 3: part was done, part failed.
  RunResult result = RunReloka(drive, {"C:\\OLD\\*", "C:\\NEW\\"});
  EXPECT_EQ(result.out, moved + Summary(14));
  EXPECT_EQ(result.err, "Error reading directory C:\\OLD: General failure\n");
  EXPECT_EQ(result.code, 3);
  // The link has to be mended before fsck.fat runs, or it would report the damage made by the test
  // itself. The true value was kept in chain[1] before the change.
  drive.SetFatEntry(chain[0], chain[1]);
  ExpectClean(drive);
  EXPECT_EQ(drive.List("OLD"), std::vector<std::string>{"D15\\"});
  EXPECT_EQ(drive.List("NEW").size(), 14u);

  // A FAT entry of 0 marks the cluster as free, so now not even the start of OLD can be read and
  // no match is found. The read error takes precedence over the plain "no match" code: 4 is
  // expected, not 2.
  drive.SetFatEntry(chain[0], 0);
  result = RunReloka(drive, {"C:\\OLD\\*", "C:\\NEW\\"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "Error reading directory C:\\OLD: General failure\n"
            "RELOKA: No directories match C:\\OLD\\*\n");
  EXPECT_EQ(result.code, 4);
  drive.SetFatEntry(chain[0], chain[1]);
  EXPECT_EQ(drive.List("OLD"), std::vector<std::string>{"D15\\"});
}

TEST(RelokaRecreationTest, LargeSectorsMoveByRecreation) {
  testing_support::TempDir scratch;
  std::string image = (scratch.path() / "big.img").string();
  // FAT16: mtools itself damages FAT12 volumes with sectors of this size.
  ASSERT_EQ(
      testing_support::RunTool("mkfs.fat", {"-C", "-S", "2048", "-F", "16", image, "32768"}).code,
      0);
  auto mtools = testing_support::MtoolsEnvironment();
  ASSERT_EQ(
      testing_support::RunTool("mmd", {"-i", image, "::/OLD", "::/OLD/SUB", "::/NEW"}, mtools).code,
      0);
  std::string file = scratch.WriteFile("F.TXT", "content").string();
  ASSERT_EQ(testing_support::RunTool("mcopy", {"-i", image, file, "::/OLD/SUB/F.TXT"}, mtools).code,
            0);
  // A check before the move as well as after it: if mkfs.fat or mtools left the volume damaged,
  // the test stops here and doesn't blame the move.
  ASSERT_EQ(testing_support::RunTool("fsck.fat", {"-n", image}).code, 0);
  RunResult result =
      testing_support::RunProgram(testing_support::ProgramPath("reloka"), {"C:\\OLD", "C:\\NEW\\"},
                                  {{"TESSARY_DRIVES", "C=" + image}});
  EXPECT_EQ(result.out, "Moved to C:\\NEW\\OLD.\n" + Summary(1));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(testing_support::RunTool("fsck.fat", {"-n", image}).code, 0);
  RunResult listed = testing_support::RunTool("mdir", {"-i", image, "-/", "-b", "::/"}, mtools);
  // The order can be fixed here without sorting because after the move each directory holds a
  // single entry.
  EXPECT_EQ(listed.out, "::/NEW/\n::/NEW/OLD/\n::/NEW/OLD/SUB/\n::/NEW/OLD/SUB/F.TXT\n");
  EXPECT_EQ(testing_support::RunTool("mtype", {"-i", image, "::/NEW/OLD/SUB/F.TXT"}, mtools).out,
            "content");
}

// The Nth absolute sector read or write fails, or the check through DOS does: each row of the
// failure states.
class DiskFailureTest : public ::testing::TestWithParam<DriveKind> {
 protected:
  // Fails one absolute sector write, counted from 1, during a move of the sample tree. The
  // placeholder isn't among the counted writes. For a move to another parent 1 is "..", 2 the new
  // entry and 3 the removal of the old entry; for a rename in place 1 is the entry itself.
  RunResult MoveWithFailingWrite(TestDrive& drive, const std::string& to, int write) {
    AddSampleTree(drive, "WORK\\OLD1");
    drive.AddDirectory("ARCHIVE");
    return RunReloka(drive, {"C:\\WORK\\OLD1", to},
                     {{"TESSARY_FAULT", "sector-write:" + std::to_string(write)}});
  }
};

INSTANTIATE_TEST_SUITE_P(Images, DiskFailureTest, kImageKinds, KindName);

// Until the new entry is written the old one is the directory's only entry, so the move can still
// be taken back. In the second case ".." already names ARCHIVE and must be written again. That
// succeeds because the fault hits a single write and not those after it.
TEST_P(DiskFailureTest, FailuresBeforeTheNewEntryLeaveTheTreeAsItWas) {
  // ".." goes first; when the new entry cannot follow, ".." is pointed back.
  const std::pair<int, const char*> cases[] = {
      {1, "Error changing parent pointer: Write fault\n"},
      {2, "Error writing New directory entry: Write fault\n"},
  };
  for (auto [write, message] : cases) {
    TestDrive drive(GetParam());
    RunResult result = MoveWithFailingWrite(drive, "C:\\ARCHIVE\\", write);
    // Not even the summary is printed: a failed sector write ends the program at once instead of
    // going on to the next match.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, message + std::string(kDiskWarning));
    EXPECT_EQ(result.code, 4);
    // The placeholder is gone again and the tree is where it was.
    ExpectClean(drive);
    EXPECT_EQ(drive.List("ARCHIVE"), std::vector<std::string>());
    EXPECT_EQ(Snapshot(drive, "WORK\\OLD1"), kSampleTree);
  }
}

// The third write is past the point of return. The new entry stands and ".." agrees with it, so
// nothing is undone, and the same directory is reachable by both paths with its content whole.
TEST_P(DiskFailureTest, OldEntryNotDeletedLeavesBothEntries) {
  TestDrive drive(GetParam());
  RunResult result = MoveWithFailingWrite(drive, "C:\\ARCHIVE\\", 3);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            std::string("Error deleting old directory\n: Write fault\n") + kDiskWarning);
  EXPECT_EQ(result.code, 4);
  EXPECT_EQ(Snapshot(drive, "WORK\\OLD1"), kSampleTree);
  EXPECT_EQ(Snapshot(drive, "ARCHIVE\\OLD1"), kSampleTree);
  // ".." names the new parent: the old entry is the one fsck.fat finds wrong.
  std::optional<std::string> problems = drive.Problems();
  // Here a complaint from fsck.fat is the expected result. It must name the old path, which shows
  // that ".." was left pointing to the new parent.
  ASSERT_TRUE(problems);
  EXPECT_NE(problems->find("/WORK/OLD1"), std::string::npos) << *problems;
}

// The placeholder is an ordinary file made through DOS, before the first absolute sector write. A
// failure there is handled as a refusal of this one match: the summary follows and no warning
// about the disk is given.
TEST_P(DiskFailureTest, APlaceholderThatCannotBeWrittenIsAWriteFault) {
  TestDrive drive(GetParam());
  AddSampleTree(drive, "WORK\\OLD1");
  drive.AddDirectory("ARCHIVE");
  RunResult result =
      RunReloka(drive, {"C:\\WORK\\OLD1", "C:\\ARCHIVE\\"}, {{"TESSARY_FAULT", "image-write:1"}});
  EXPECT_EQ(result.out, Summary(0));
  EXPECT_EQ(result.err, "Can't create new directory C:\\ARCHIVE\\OLD1.: Write fault\n");
  EXPECT_EQ(result.code, 4);
  EXPECT_EQ(drive.List("ARCHIVE"), std::vector<std::string>());
  EXPECT_EQ(Snapshot(drive, "WORK\\OLD1"), kSampleTree);
}

// A rename in place is a single write of one sector, so its failure leaves the old name in the
// entry and the volume clean. There is no middle state to undo.
TEST_P(DiskFailureTest, InPlaceRenameNotWritten) {
  TestDrive drive(GetParam());
  RunResult result = MoveWithFailingWrite(drive, "C:\\WORK\\NEW1", 1);
  EXPECT_EQ(result.err,
            std::string("Error renaming old directory\n: Write fault\n") + kDiskWarning);
  EXPECT_EQ(result.code, 4);
  ExpectClean(drive);
  EXPECT_EQ(drive.List("WORK"), std::vector<std::string>({"OLD1\\"}));
  EXPECT_EQ(Snapshot(drive, "WORK\\OLD1"), kSampleTree);
}

TEST_P(DiskFailureTest, LongNameSlotsGoBeforeTheirEntry) {
  // The write that fails is the old entry's sector, after the sector that holds the first of
  // its long-name slots: for the move the fourth (after the new entry and ".."), for the
  // rename in place the second.
  const std::pair<const char*, int> cases[] = {{"C:\\NEW\\FIFTH", 4}, {"C:\\WORK\\FIFTH", 2}};
  for (auto [to, write] : cases) {
    TestDrive drive(GetParam());
    AddLongNamesAcrossASector(drive);
    drive.AddDirectory("NEW");
    RunResult result = RunReloka(drive, {"C:\\WORK\\FIFTHL~1", to},
                                 {{"TESSARY_FAULT", "sector-write:" + std::to_string(write)}});
    EXPECT_EQ(result.code, 4) << to;
    // The entry stays, without its long name; no slot is left without its entry.
    std::string problems = drive.Problems().value_or("");
    // Not a check for a clean volume: in the move both entries exist at this point, which fsck.fat
    // may well report. Just a slot without its entry is ruled out. Writing the entry's sector
    // first would leave exactly that when the second write fails.
    EXPECT_EQ(problems.find("Orphaned"), std::string::npos) << to << problems;
    EXPECT_EQ(drive.ReadFile("WORK\\FIFTHL~1\\IN.TXT"), "in") << to;
  }
}

// After the last write RELOKA looks the directory up at its new place through DOS. When that
// lookup fails the user is told to restart, but nothing is taken back, so the tree must be
// complete under ARCHIVE and the volume clean.
TEST_P(DiskFailureTest, CheckThroughDosFails) {
  TestDrive drive(GetParam());
  AddSampleTree(drive, "WORK\\OLD1");
  drive.AddDirectory("ARCHIVE");
  RunResult result =
      RunReloka(drive, {"C:\\WORK\\OLD1", "C:\\ARCHIVE\\"}, {{"TESSARY_FAULT", "move-check:1"}});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Disk error.  Reboot your PC!\n");
  EXPECT_EQ(result.code, 4);
  // The move itself is complete on the disk.
  ExpectClean(drive);
  EXPECT_EQ(Snapshot(drive, "ARCHIVE\\OLD1"), kSampleTree);
}

TEST_P(DiskFailureTest, SectorReadFailures) {
  struct Case {
    int read;
    std::string out, err;
    int code;
    std::vector<std::string> archive;  // what ARCHIVE holds afterwards
  };
  // Reads: the boot sector, the root's first sector, WORK's, OLD1's first sector, then the
  // lookup of the placeholder.
  const Case cases[] = {
      {1, "Moved to C:\\ARCHIVE\\OLD1.\n" + Summary(1), "", 0, {"OLD1\\"}},  // re-created
      {2, "", "Error reading Parent directory: Read fault\n", 4, {}},
      {4, Summary(0), "Read error: Read fault\n", 4, {}},
      {5, "", "Error reading Parent directory: Read fault\n", 4, {"OLD1"}},
  };
  for (const Case& c : cases) {
    TestDrive drive(GetParam());
    AddSampleTree(drive, "WORK\\OLD1");
    drive.AddDirectory("ARCHIVE");
    RunResult result = RunReloka(drive, {"C:\\WORK\\OLD1", "C:\\ARCHIVE\\"},
                                 {{"TESSARY_FAULT", "sector-read:" + std::to_string(c.read)}});
    EXPECT_EQ(result.out, c.out) << c.read;
    EXPECT_EQ(result.err, c.err) << c.read;
    EXPECT_EQ(result.code, c.code) << c.read;
    ExpectClean(drive);
    EXPECT_EQ(drive.List("ARCHIVE"), c.archive) << c.read;
    // The tree is expected in one piece in each case. The exit code tells at which end: in ARCHIVE
    // for the re-created one, in WORK for the failures.
    std::string old = c.code == 0 ? "ARCHIVE\\OLD1" : "WORK\\OLD1";
    EXPECT_EQ(Snapshot(drive, old), kSampleTree) << c.read;
  }
}

// A move interrupted at each of its writes in turn (every write from the chosen one on fails,
// as when the program is killed there) leaves the placeholder alone, the placeholder and ".."
// naming the new parent, or both entries: the same move run again settles the state from the
// disk, says so, and leaves the whole tree at its destination, the image clean.
class InterruptedMoveTest : public ::testing::TestWithParam<DriveKind> {
 protected:
  /// WORK\OLD1, or with `longName` WORK\AFOLDE~1 ("A folder with a long name"), holding the
  /// sample tree; ARCHIVE and ELSE empty. Returns the source's path.
  static std::string AddTree(TestDrive& drive, bool longName) {
    // The order and number of these directories are the same for each call, so a given write
    // number interrupts the move at the same step each time. The search for a state and the test
    // that uses it rely on that.
    drive.AddDirectory("WORK");
    std::string name = "OLD1";
    if (longName) {
      mover_testing::MakeLongNameDirectory(drive, "::/WORK/A folder with a long name");
      name = "AFOLDE~1";
    }
    AddSampleTree(drive, "WORK\\" + name);
    drive.AddDirectory("ARCHIVE");
    drive.AddDirectory("ELSE");
    return "C:\\WORK\\" + name;
  }
  static RunResult Interrupted(TestDrive& drive, const std::string& source, int write) {
    // When `write` is larger than the number of writes the move makes, no write fails and the exit
    // code is 0. The loops below take this as the sign that no state is left to try.
    return RunReloka(drive, {source, "C:\\ARCHIVE\\"},
                     {{"TESSARY_FAULT", "image-write:" + std::to_string(write)}});
  }
  /// The first write that, interrupted, leaves `holds` true of the drive: found by trying,
  /// since FAT32 marks the volume in use around the writes.
  int FirstLeaving(const std::function<bool(const TestDrive&)>& holds) {
    // Each number gets a fresh drive, since an interrupted move changes the image. Going up from 1
    // gives the earliest write, so for HasPlaceholder the result is the state with the placeholder
    // alone and not a later one that also satisfies it. The limit of 40 just ends the search if a
    // move never completes.
    for (int write = 1; write < 40; ++write) {
      TestDrive drive(GetParam());
      std::string source = AddTree(drive, false);
      if (Interrupted(drive, source, write).code == 0) break;
      if (holds(drive)) return write;
    }
    // ASSERT can't be used in a function that returns a value, so the failure is recorded and a
    // usable number is returned.
    ADD_FAILURE() << "no such state";
    return 1;
  }
  // True for the placeholder file and also for the directory entry that replaces it under the same
  // name.
  static bool HasPlaceholder(const TestDrive& drive) { return drive.Exists("ARCHIVE\\OLD1"); }
  static bool HasNewEntry(const TestDrive& drive) {
    // The directory bit 0x10 tells the two apart: the placeholder is a file and gets the bit when
    // it is rewritten as the directory's entry.
    return HasPlaceholder(drive) && (drive.Attributes("ARCHIVE\\OLD1") & 0x10);
  }
  /// Clean, but for FAT32's mark of a run cut short, which stays until a check.
  static void ExpectSettled(const TestDrive& drive, const std::string& shown) {
    // Takes the known messages out of the report of fsck.fat and expects nothing to be left.
    // Comparing the rest with an empty text, instead of searching for known errors, makes a new
    // kind of damage fail the test too.
    std::string problems = drive.Problems().value_or("");
    for (const char* mark :
         {"FATs differ but appear to be intact.\n  Using first FAT.\n",
          "Dirty bit is set. Fs was not properly unmounted and some data may be corrupt.\n"
          " Automatically removing dirty bit.\n",
          "Leaving filesystem unchanged.\n"})
      if (size_t at = problems.find(mark); at != std::string::npos)
        problems.erase(at, std::strlen(mark));
    EXPECT_EQ(problems, "") << shown;
  }
};

INSTANTIATE_TEST_SUITE_P(Images, InterruptedMoveTest,
                         ::testing::Values(DriveKind::kFat16, DriveKind::kFat32), KindName);

TEST_P(InterruptedMoveTest, TheSameMoveRunAgainSettlesEveryState) {
  for (bool longName : {false, true}) {
    // `write` is declared outside the loop because its value after the loop is checked: 20 means
    // the move was still being interrupted at the limit.
    int settled = 0, write = 1;
    for (; write < 20; ++write) {
      TestDrive drive(GetParam());
      std::string source = AddTree(drive, longName);
      std::string name = source.substr(source.rfind('\\') + 1);
      if (Interrupted(drive, source, write).code == 0) break;
      std::string shown = "interrupted at write " + std::to_string(write);
      // Cut short after its last sector write (FAT32's mark), the move itself is done.
      if (!drive.Exists(source.substr(3))) {
        ExpectSettled(drive, shown);
        EXPECT_EQ(Snapshot(drive, "ARCHIVE\\" + name), kSampleTree) << shown;
        continue;
      }
      RunResult again = RunReloka(drive, {source, "C:\\ARCHIVE\\"});
      std::string moved = "Moved to C:\\ARCHIVE\\" + name + ".\n" + Summary(1);
      std::string completed =
          "Completed an interrupted move of " + source + " to C:\\ARCHIVE\\\n" + moved;
      // Both outputs are right, depending on the state. Cut short before the placeholder reached
      // the disk, the first run left no trace and the second is an ordinary move. Otherwise it
      // says first that it completed an interrupted one.
      EXPECT_TRUE(again.out == moved || again.out == completed) << shown << again.out;
      // Counts the runs that found a state to settle, as true adds 1. Without the count the test
      // would also pass if the interrupted states were never recognized.
      settled += again.out == completed;
      EXPECT_EQ(again.err, "") << shown;
      EXPECT_EQ(again.code, 0) << shown;
      ExpectSettled(drive, shown);
      EXPECT_EQ(Snapshot(drive, "ARCHIVE\\" + name), kSampleTree) << shown;
      EXPECT_EQ(drive.List("WORK"), std::vector<std::string>()) << shown;
      if (longName) {
        std::vector<std::string> paths = ImagePaths(drive);
        // The slots of the long name must survive both the interruption and the second run. The
        // short name checked by Snapshot wouldn't show their loss.
        EXPECT_NE(std::find(paths.begin(), paths.end(), "::/ARCHIVE/A folder with a long name/"),
                  paths.end())
            << shown;
      }
    }
    EXPECT_GE(settled, 3) << "the placeholder, \"..\" and both entries";
    EXPECT_LT(write, 20) << "the move never completed";
  }
}

// Another move of the directory meets the state of an interrupted one: both entries (the old
// one goes, the move asked for starts where the directory now is) or ".." alone (pointed back).
TEST_P(InterruptedMoveTest, AnotherMoveSettlesByTheParentPointer) {
  // Just before the new entry is written ".." names the new parent; then both entries.
  int newEntry = FirstLeaving(HasNewEntry);
  for (auto [stateWrite, line] :
       {std::pair{newEntry - 1, "Undid an interrupted move of C:\\WORK\\OLD1 to C:\\ARCHIVE\\\n"},
        {newEntry, "Completed an interrupted move of C:\\WORK\\OLD1 to C:\\ARCHIVE\\\n"}}) {
    TestDrive drive(GetParam());
    std::string source = AddTree(drive, false);
    ASSERT_NE(Interrupted(drive, source, stateWrite).code, 0);
    // The destination is another one than that of the interrupted move. With ".." alone the move
    // is undone and the directory starts from WORK. With both entries it is completed and starts
    // from ARCHIVE. Either way it ends in ELSE, but the first line tells which way was taken.
    RunResult result = RunReloka(drive, {source, "C:\\ELSE\\"});
    EXPECT_EQ(result.out, line + std::string("Moved to C:\\ELSE\\OLD1.\n") + Summary(1))
        << stateWrite;
    EXPECT_EQ(result.err, "") << stateWrite;
    EXPECT_EQ(result.code, 0);
    ExpectSettled(drive, line);
    EXPECT_EQ(Snapshot(drive, "ELSE\\OLD1"), kSampleTree);
    EXPECT_EQ(drive.List("WORK"), std::vector<std::string>());
  }
}

// A walk that meets both entries moves the directory by the current one, and the stale one it
// meets later is taken away: one directory, moved once.
TEST_P(InterruptedMoveTest, AWalkMeetingBothEntriesMovesTheDirectoryOnce) {
  int newEntry = FirstLeaving(HasNewEntry);
  TestDrive drive(GetParam());
  std::string source = AddTree(drive, false);
  ASSERT_NE(Interrupted(drive, source, newEntry).code, 0);
  // The pattern matches the directory twice, as WORK\OLD1 and as ARCHIVE\OLD1, which share one
  // start cluster. /FLATTEN sends both matches to the same name in ELSE, so a second move would
  // collide with the first.
  RunResult result = RunReloka(drive, {"C:\\...\\OLD1", "C:\\ELSE\\", "/FLATTEN"});
  EXPECT_EQ(result.out,
            "Moved to C:\\ELSE\\OLD1.\n"
            "Completed an interrupted move of C:\\WORK\\OLD1 to C:\\ELSE\\\n" +
                Summary(1));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.code, 0);
  ExpectSettled(drive, "");
  EXPECT_EQ(Snapshot(drive, "ELSE\\OLD1"), kSampleTree);
  EXPECT_EQ(drive.List("WORK"), std::vector<std::string>());
  EXPECT_EQ(drive.List("ARCHIVE"), std::vector<std::string>());
}

// PRUNA removing the stale entry of an empty directory leaves the directory to its other entry:
// its cluster is not freed under it.
TEST_P(InterruptedMoveTest, RemovingTheStaleEntryKeepsTheDirectory) {
  // Searches for the state itself instead of calling FirstLeaving, because that one interrupts
  // moves of the full sample tree, while PRUNA is given an empty directory here.
  for (int write = 1; write < 40; ++write) {
    TestDrive drive(GetParam());
    drive.AddDirectory("WORK\\OLD1");
    drive.AddDirectory("ARCHIVE");
    ASSERT_NE(Interrupted(drive, "C:\\WORK\\OLD1", write).code, 0);
    // Earlier writes leave at most the placeholder. The first state with both entries is tested
    // and ends the loop by the return below.
    if (!HasNewEntry(drive)) continue;
    RunResult result = testing_support::RunProgram(testing_support::ProgramPath("pruna"),
                                                   {"C:\\WORK\\OLD1", "/NOCONFIRM", "/NOLIST"},
                                                   {{"TESSARY_DRIVES", drive.DrivesEntry()}});
    EXPECT_EQ(result.code, 0) << result.err;
    // If the cluster had been freed along with the stale entry, ARCHIVE\OLD1 would point to a free
    // cluster, and fsck.fat would report it.
    ExpectSettled(drive, result.out + result.err);
    EXPECT_EQ(drive.List("WORK"), std::vector<std::string>());
    EXPECT_EQ(drive.List("ARCHIVE"), std::vector<std::string>({"OLD1\\"}));
    return;
  }
  ADD_FAILURE() << "no state with both entries";
}

// Both entries with ".." still naming the old parent (the new entry written first): the same
// move finishes the move the entries began.
TEST_P(InterruptedMoveTest, BothEntriesWithTheOldParentPointer) {
  TestDrive drive(GetParam());
  std::string source = AddTree(drive, false);
  // Killed before "..": the placeholder alone, which is then made the directory's second
  // entry by hand.
  ASSERT_NE(Interrupted(drive, source, FirstLeaving(HasPlaceholder)).code, 0);
  // Read from the old entry, since the copy made below must lead to the same directory.
  uint32_t cluster = drive.Clusters("WORK\\OLD1").front();
  std::fstream image(drive.HostPath(), std::ios::in | std::ios::out | std::ios::binary);
  // Stream buffer iterators read past the stream object, so reaching the end doesn't set its fail
  // state, and the seekp below works without a clear().
  std::string bytes((std::istreambuf_iterator<char>(image)), std::istreambuf_iterator<char>());
  // The 11 bytes of the padded name and the attribute 0x20 of the placeholder, a plain file. The
  // directory's own entry in WORK has 0x10 there and doesn't match. The length is given so that
  // the pattern is exactly 12 bytes.
  size_t at = bytes.find(std::string("OLD1       \x20", 12));
  ASSERT_NE(at, std::string::npos);
  // A second match would mean that the bytes found may lie elsewhere, and the edit could damage
  // another part of the image.
  ASSERT_EQ(bytes.find(std::string("OLD1       \x20", 12), at + 1), std::string::npos);
  char entry[32];
  std::memcpy(entry, bytes.data() + at, 32);
  // Byte 11 is the attribute: 0x10 turns the file into a directory.
  entry[11] = 0x10;
  // An entry keeps its start cluster in two halves, low byte first: the low word at 26 and the
  // high word at 20. Cluster 0x12345, for example, gives 45 23 at 26 and 01 00 at 20. On FAT16 the
  // high word comes out as 0.
  entry[26] = static_cast<char>(cluster), entry[27] = static_cast<char>(cluster >> 8);
  entry[20] = static_cast<char>(cluster >> 16), entry[21] = static_cast<char>(cluster >> 24);
  image.seekp(static_cast<std::streamoff>(at));
  image.write(entry, 32);
  // Closed before the check and the run, so that the bytes are out of the buffer when other
  // programs open the image.
  image.close();
  // Two entries for one directory must be seen as damage. If fsck.fat found nothing, the edit
  // would have missed its target and the rest of the test would prove nothing.
  ASSERT_TRUE(drive.Problems());
  RunResult result = RunReloka(drive, {source, "C:\\ARCHIVE\\"});
  EXPECT_EQ(result.out,
            "Completed an interrupted move of C:\\WORK\\OLD1 to C:\\ARCHIVE\\\n"
            "Moved to C:\\ARCHIVE\\OLD1.\n" +
                Summary(1));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.code, 0);
  ExpectSettled(drive, "");
  EXPECT_EQ(Snapshot(drive, "ARCHIVE\\OLD1"), kSampleTree);
  EXPECT_EQ(drive.List("WORK"), std::vector<std::string>());
}

// Looking for LAST needs the FAT, because its entry lies in the second cluster of WORK. The
// failure comes while the source is being located, before a placeholder or any other write, so the
// volume is unchanged. It ends the program without a summary.
TEST(RelokaFatReadTest, FatSectorThatCannotBeReadEndsTheProgram) {
  TestDrive drive(DriveKind::kFat12);
  // WORK's first one-sector cluster holds ".", "..", and 14 more; LAST lies in its second.
  for (int i = 10; i < 24; ++i) drive.AddDirectory("WORK\\D" + std::to_string(i));
  drive.AddFile("WORK\\LAST\\F", "f");
  drive.AddDirectory("NEW");
  // Reads: the boot sector, the root, WORK's first cluster, then the FAT for the next one.
  RunResult result =
      RunReloka(drive, {"C:\\WORK\\LAST", "C:\\NEW\\"}, {{"TESSARY_FAULT", "sector-read:4"}});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error reading FAT: Read fault\n");
  EXPECT_EQ(result.code, 4);
  ExpectClean(drive);
  EXPECT_EQ(drive.ReadFile("WORK\\LAST\\F"), "f");
}

// Calls RunProgram itself since RunReloka sets up a single drive. The two drives are joined by a
// semicolon. The refusal is one of a match, so the summary follows with 0 and the source stays.
TEST(RelokaDrivesTest, AnotherDriveIsRefused) {
  TestDrive c(DriveKind::kFat16, 'C');
  TestDrive d(DriveKind::kHost, 'D');
  c.AddDirectory("A");
  RunResult result = testing_support::RunProgram(
      testing_support::ProgramPath("reloka"), {"C:\\A", "D:\\"},
      {{"TESSARY_DRIVES", c.DrivesEntry() + ";" + d.DrivesEntry()}, {"TESSARY_CURRENT", "C:\\"}});
  EXPECT_EQ(result.out, Summary(0));
  EXPECT_EQ(result.err, "New directory must be on same drive as original.\n");
  EXPECT_EQ(result.code, 4);
  EXPECT_TRUE(c.Exists("A"));
}

TEST(RelokaHostTest, HostRenameMovesTheTree) {
  TestDrive drive(DriveKind::kHost);
  AddSampleTree(drive, "WORK\\OLD1");
  drive.AddDirectory("ARCHIVE");
  RunResult result = RunReloka(drive, {"C:\\WORK\\OLD1", "C:\\ARCHIVE\\"});
  EXPECT_EQ(result.out, "Moved to C:\\ARCHIVE\\OLD1.\n" + Summary(1));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.code, 0);
  // On a host drive the tree is moved by the host's own rename, and the result and the messages
  // must be the same as on an image.
  EXPECT_EQ(Snapshot(drive, "ARCHIVE\\OLD1"), kSampleTree);
  EXPECT_EQ(drive.List("WORK"), std::vector<std::string>());
}

TEST(RelokaHostTest, AnUnrelatedDirectoryUnderTheSameAliasIsLeftAlone) {
  TestDrive drive(DriveKind::kHost);
  fs::path root = drive.HostPath();
  // Made directly on the host with lower-case and long names. RELOKA is given the DOS form, so
  // C:\WORK\AFOLDE~1 has to be matched to "work/A folder with a long name".
  fs::create_directories(root / "work" / "A folder with a long name");
  fs::create_directories(root / "new" / "A folder unrelated");
  RunResult result = RunReloka(drive, {"C:\\WORK\\AFOLDE~1", "C:\\NEW\\"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "Moved to C:\\NEW\\AFOLDE~2\n" + Summary(1));
  EXPECT_EQ(result.code, 0);
  EXPECT_TRUE(fs::is_directory(root / "new" / "A folder with a long name"));
  EXPECT_TRUE(fs::is_directory(root / "new" / "A folder unrelated"));
  // Moved under the alias it was given, the directory keeps it in the next run.
  result = RunReloka(drive, {"C:\\NEW\\AFOLDE~2", "C:\\WORK\\"});
  // WORK is empty at this point, so ~1 would be free there. The directory still arrives as ~2: the
  // alias is remembered and not worked out anew. On the host its long name is unchanged
  // throughout.
  EXPECT_EQ(result.out, "Moved to C:\\WORK\\AFOLDE~2.\n" + Summary(1));
  EXPECT_TRUE(fs::is_directory(root / "work" / "A folder with a long name"));
}

TEST(RelokaRecreationTest, WithoutDirectoryRenameOrOnARemoteDriveTheTreeIsRecreated) {
  for (auto [kind, option] :
       {std::pair{DriveKind::kHost, ",dosrename"}, {DriveKind::kFat16, ",remote"}}) {
    TestDrive drive(kind);
    AddSampleTree(drive, "WORK\\OLD1");
    // Hidden and system (0x06), and SECRET below is hidden as well. Re-creation goes through the
    // tree entry by entry, so anything its search passed over would stay behind and keep the old
    // directory from being removed.
    drive.AddFile("WORK\\OLD1\\HIDDEN.SYS", "h", 0x06);
    drive.AddDirectory("WORK\\OLD1\\SECRET", 0x02);
    drive.AddFile("WORK\\OLD1\\SECRET\\S.TXT", "s");
    drive.AddDirectory("ARCHIVE");
    RunResult result = testing_support::RunProgram(
        testing_support::ProgramPath("reloka"), {"C:\\WORK\\OLD1", "C:\\ARCHIVE\\"},
        {{"TESSARY_DRIVES", drive.DrivesEntry() + option}, {"TESSARY_CURRENT", "C:\\"}});
    EXPECT_EQ(result.out, "Moved to C:\\ARCHIVE\\OLD1.\n" + Summary(1)) << option;
    EXPECT_EQ(result.err, "") << option;
    EXPECT_EQ(result.code, 0);
    Tree expected = kSampleTree;
    expected.insert({{"HIDDEN.SYS", "h"}, {"SECRET\\", ""}, {"SECRET\\S.TXT", "s"}});
    EXPECT_EQ(Snapshot(drive, "ARCHIVE\\OLD1"), expected) << option;
    // The file keeps its attributes, while SECRET loses its hidden bit, as a directory made anew
    // gets the plain 0x10. The next test uses this difference to tell the two ways apart.
    EXPECT_EQ(drive.Attributes("ARCHIVE\\OLD1\\HIDDEN.SYS"), 0x06);
    EXPECT_EQ(drive.Attributes("ARCHIVE\\OLD1\\SECRET"), 0x10);  // made anew
    EXPECT_EQ(drive.List("WORK"), std::vector<std::string>());
    ExpectClean(drive);
  }
}

TEST(RelokaRecreationTest, DosVersionChoosesTheWay) {
  // Entry relocation leaves the directories below the moved one as they are; re-creation makes
  // them anew, as plain directories.
  struct Case {
    const char* version;
    DriveKind kind;
    const char* options;
    uint8_t secret;
  };
  // SECRET is made hidden, so its attribute shows the way taken: 0x12 (directory and hidden) when
  // the entries were relocated and it was left as it was, 0x10 when it was made anew. The output
  // and the exit code are the same for both ways.
  const Case cases[] = {
      {"3.00", DriveKind::kFat12, ",remote", 0x12},  // no remote query before 3.10
      {"3.10", DriveKind::kFat12, ",remote", 0x10},
      {"3.30", DriveKind::kFat12, "", 0x12},  // the old sector services reach a floppy
      {"3.30", DriveKind::kFat16, "", 0x10},  // but not 65,536 sectors
      {"3.31", DriveKind::kFat16, "", 0x12},  // the packet form does
  };
  for (const Case& c : cases) {
    TestDrive drive(c.kind);
    drive.AddDirectory("OLD\\SECRET", 0x02);
    drive.AddFile("OLD\\SECRET\\S.TXT", "s");
    drive.AddDirectory("NEW");
    RunResult result = testing_support::RunProgram(
        testing_support::ProgramPath("reloka"), {"C:\\OLD", "C:\\NEW\\"},
        {{"TESSARY_DRIVES", drive.DrivesEntry() + c.options}, {"TESSARY_DOS_VERSION", c.version}});
    std::string shown = std::string(c.version) + c.options;
    EXPECT_EQ(result.out, "Moved to C:\\NEW\\OLD.\n" + Summary(1)) << shown;
    EXPECT_EQ(result.code, 0);
    ExpectClean(drive);
    EXPECT_EQ(drive.Attributes("NEW\\OLD\\SECRET"), c.secret) << shown;
    EXPECT_EQ(drive.ReadFile("NEW\\OLD\\SECRET\\S.TXT"), "s");
  }
}

TEST(RelokaRecreationTest, RemoteImageMovesByRecreationUntilAFileCannotMove) {
  TestDrive drive(DriveKind::kFat12);
  // The new directory's one cluster holds ".", "..", and 14 entries; the full disk gives it
  // no second one, so the 15th file cannot follow.
  for (int i = 10; i < 30; ++i) drive.AddFile("OLD\\F" + std::to_string(i), std::to_string(i));
  RunResult free = testing_support::RunTool("mdir", {"-i", drive.HostPath(), "::/"},
                                            testing_support::MtoolsEnvironment());
  size_t at = free.out.find(" bytes free");
  ASSERT_NE(at, std::string::npos);
  std::string digits;
  // Start of the line that holds the count. If there were no line break before it, rfind would
  // return npos, and adding 1 wraps it to 0, the start of the text.
  size_t line = free.out.rfind('\n', at) + 1;
  // mdir groups the digits with blanks, so just the digits are collected before the conversion.
  for (char ch : free.out.substr(line, at - line))
    if (isdigit(ch)) digits += ch;
  // Leaves 512 bytes free, which is the one cluster that NEW itself will take.
  drive.AddFile("FILLER", std::string(std::stoul(digits) - 512, 'f'));
  RunResult result = testing_support::RunProgram(
      testing_support::ProgramPath("reloka"), {"C:\\OLD", "C:\\NEW"},
      {{"TESSARY_DRIVES", drive.DrivesEntry() + ",remote"}, {"TESSARY_CURRENT", "C:\\"}});
  // Fourteen files have moved, but the directory as a whole has not, so the count stays 0 and the
  // exit code is 4. The second error line tells the user that both trees now hold a part.
  EXPECT_EQ(result.out, Summary(0));
  EXPECT_EQ(result.err,
            "Error moving C:\\OLD\\F24: Permission denied\n"
            "Your directory tree may be split between old and new\n");
  EXPECT_EQ(result.code, 4);
  ExpectClean(drive);
  EXPECT_EQ(drive.List("NEW").size(), 14u);
  // F24 to F29 stay in the old directory: 14 and 6 make the 20 files, so none was lost or doubled.
  EXPECT_EQ(drive.List("OLD").size(), 6u);
  EXPECT_EQ(drive.ReadFile("NEW\\F10"), "10");
  EXPECT_EQ(drive.ReadFile("OLD\\F29"), "29");
}

// With the destination inside the walked tree the walk meets the moved directories again,
// below DST, and what they hold: none of it is a new match.
TEST(RelokaWalkTest, TheWalkNeverTakesWhatItMoved) {
  for (DriveKind kind : {DriveKind::kHost, DriveKind::kFat16}) {
    TestDrive drive(kind);
    drive.AddFile("T\\P1\\PX\\F.TXT", "x");
    drive.AddDirectory("T\\P2");
    drive.AddDirectory("T\\A\\P3");
    drive.AddDirectory("T\\DST");
    RunResult result = RunReloka(drive, {"C:\\T\\...\\P*", "C:\\T\\DST\\", "/FLATTEN"});
    std::string shown = testing_support::DriveKindName(kind);
    // P1 and P2 are found in T itself, P3 afterwards in A. A second line for one of them, or one
    // for PX, would mean that the walk took a directory it had already moved.
    EXPECT_EQ(result.out,
              "Moved to C:\\T\\DST\\P1.\nMoved to C:\\T\\DST\\P2.\nMoved to C:\\T\\DST\\P3.\n" +
                  Summary(3))
        << shown;
    EXPECT_EQ(result.err, "") << shown;
    EXPECT_EQ(result.code, 0) << shown;
    ExpectClean(drive);
    // A is still there but empty. PX is still below P1 with its file, and DST hasn't been moved
    // into itself.
    EXPECT_EQ(Snapshot(drive, "T"), Tree({{"A\\", ""},
                                          {"DST\\", ""},
                                          {"DST\\P1\\", ""},
                                          {"DST\\P1\\PX\\", ""},
                                          {"DST\\P1\\PX\\F.TXT", "x"},
                                          {"DST\\P2\\", ""},
                                          {"DST\\P3\\", ""}}))
        << shown;
  }
}

// The re-creation move refuses before the first file moves what it could not finish.
TEST(RelokaRecreationTest, RefusalsComeBeforeAnythingMoves) {
  struct Case {
    std::vector<std::string> args;
    std::string current;
    std::string err;
  };
  // The read-only directory lies two levels below the source, and the current directory of the
  // last case one level below it. Both would stop the removal of the old tree when files had
  // already moved, so the whole tree has to be examined first.
  const Case cases[] = {
      {{"C:\\A", "C:\\A\\B\\A"}, "C:\\", "Directory cannot be moved to its own descendant\n"},
      {{"C:\\A", "C:\\A\\"}, "C:\\", "Directory cannot be moved to its own descendant\n"},
      {{"C:\\A", "C:\\NEW\\"}, "C:\\", "Won't move C:\\A\\B\\RO: Directory is Read-Only\n"},
      {{"C:\\A", "C:\\NEW\\"},
       "C:\\A\\B",
       "Won't move C:\\A: Attempt to remove the current directory\n"},
  };
  for (auto [kind, option] :
       {std::pair{DriveKind::kHost, ",dosrename"}, {DriveKind::kFat16, ",remote"}}) {
    for (const Case& c : cases) {
      TestDrive drive(kind);
      AddSampleTree(drive, "A\\B");
      // Added for the one case that expects it, since it would otherwise be a second reason for
      // refusal and hide the one being tested.
      if (c.err.find("Read-Only") != std::string::npos) drive.AddDirectory("A\\B\\RO", 0x01);
      drive.AddDirectory("NEW");
      Tree before = Snapshot(drive, "");
      RunResult result = testing_support::RunProgram(
          testing_support::ProgramPath("reloka"), c.args,
          {{"TESSARY_DRIVES", drive.DrivesEntry() + option}, {"TESSARY_CURRENT", c.current}});
      std::string shown = option + (" " + c.args[1]) + " " + c.current;
      EXPECT_EQ(result.out, Summary(0)) << shown;
      EXPECT_EQ(result.err, c.err) << shown;
      EXPECT_EQ(result.code, 4) << shown;
      ExpectClean(drive);
      // The decisive check: no file has moved, and no directory was made in NEW.
      EXPECT_EQ(Snapshot(drive, ""), before) << shown;
    }
  }
}

// A rename within one directory rewrites the entry where it stands: a full root needs no slot.
TEST(RelokaRenameTest, RenameInPlaceInAFullRoot) {
  testing_support::TempDir scratch;
  std::string image = (scratch.path() / "full.img").string();
  ASSERT_EQ(
      testing_support::RunTool("mkfs.fat", {"-C", "-F", "12", "-r", "16", image, "1440"}).code, 0);
  auto mtools = testing_support::MtoolsEnvironment();
  ASSERT_EQ(testing_support::RunTool("mmd", {"-i", image, "::/OLD", "::/OLD/SUB"}, mtools).code, 0);
  // One mcopy with many sources: the image comes first, then the 15 files, then the target, which
  // must be last.
  std::vector<std::string> copy = {"-i", image};
  for (int i = 1; i < 16; ++i)
    copy.push_back(scratch.WriteFile("F" + std::to_string(i), "f").string());
  copy.push_back("::/");
  ASSERT_EQ(testing_support::RunTool("mcopy", copy, mtools).code, 0);
  RunResult result =
      testing_support::RunProgram(testing_support::ProgramPath("reloka"), {"C:\\OLD", "C:\\NEW"},
                                  {{"TESSARY_DRIVES", "C=" + image}});
  EXPECT_EQ(result.out, "Moved to C:\\NEW.\n" + Summary(1));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(testing_support::FsckProblems(image), std::nullopt);
  RunResult listed = testing_support::RunTool("mdir", {"-i", image, "-/", "-b", "::/NEW"}, mtools);
  EXPECT_EQ(listed.out, "::/NEW/SUB/\n");
  // Another name taken in the directory is refused as before.
  result = testing_support::RunProgram(testing_support::ProgramPath("reloka"),
                                       {"C:\\NEW", "C:\\F1"}, {{"TESSARY_DRIVES", "C=" + image}});
  // A rename in place makes no placeholder that could fail on a taken name, so the name has to be
  // looked for before the entry is rewritten.
  EXPECT_EQ(result.err, "Can't create new directory C:\\F1.: File exists\n");
  EXPECT_EQ(result.code, 4);
}

TEST(RelokaHostTest, DestinationPathTooLongIsRefused) {
  TestDrive drive(DriveKind::kHost);
  std::string deep;
  // Each part has 9 characters, so 28 make 252. With "C:" and the closing backslash the parent
  // path is 255 long before a name is added.
  for (int i = 0; i < 28; ++i) deep += "\\DEEPDIRS";  // C: and these make 255 characters
  drive.AddDirectory(deep.substr(1));
  drive.AddDirectory("A\\OLD1");
  drive.AddDirectory("A\\NEW");
  RunResult result = RunReloka(drive, {"C:\\A\\*", "C:" + deep + "\\"});
  EXPECT_EQ(result.out, Summary(0));
  // Both directories are reported, so a destination that is too long refuses one match and the
  // walk goes on. With nothing moved, the exit code is 4.
  EXPECT_EQ(result.err, "Destination path too long: C:" + deep + "\\NEW.\n" +
                            "Destination path too long: C:" + deep + "\\OLD1.\n");
  EXPECT_EQ(result.code, 4);
  EXPECT_EQ(drive.List("A"), std::vector<std::string>({"NEW\\", "OLD1\\"}));
}

TEST(RelokaHostTest, NetWareSameParentRenameStaysInItsDirectory) {
  TestDrive drive(DriveKind::kHost);
  drive.AddFile("A\\X\\IN.TXT", "in");
  drive.AddFile("A\\Y", "taken");
  drive.AddDirectory("ELSE");
  RunResult result = testing_support::RunProgram(
      testing_support::ProgramPath("reloka"), {"C:\\A\\X", "C:\\A\\Y"},
      {{"TESSARY_DRIVES", drive.DrivesEntry() + ",netware"}, {"TESSARY_CURRENT", "C:\\ELSE"}});
  EXPECT_EQ(result.out, Summary(0));
  EXPECT_EQ(result.err, "Error renaming C:\\A\\X: File exists\n");
  EXPECT_EQ(result.code, 4);
  EXPECT_EQ(drive.ReadFile("A\\X\\IN.TXT"), "in");
  EXPECT_EQ(drive.List("ELSE"), std::vector<std::string>());
}

TEST(RelokaCommandLineTest, UsageAndCommandLineErrors) {
  TestDrive drive(DriveKind::kHost);
  drive.AddDirectory("A");
  // Compared byte for byte, including the blank before the first line break. A change to the usage
  // text must be made here as well.
  const std::string usage =
      "Usage:\tRELOKA path\\...file.ext [destination-filespec] \n"
      "  +ASH -ASH /EXCLUDE:file.ext  /?\n"
      "  /BEFORE:date:time /SINCE:date:time /ON:date:time /BIGGER:size /SMALLER:size\n"
      "  /CREATE /FLATTEN /NOLIST\nV2.0 Jan 11 1993\n"
      "Part of the Tessary file tools; free to use and to share.\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int code;
  };
  // The usage goes to the error stream in each case, but asking for it gives 0, while a wrong
  // command line gives 4. The codes 1 and 2 keep a missing path apart from a pattern without
  // matches. A third path is treated like an unknown option.
  const Case cases[] = {
      {{"/?"}, usage, 0},
      {{"/h"}, usage, 0},
      {{}, "You must give a source filespec\n", 4},
      {{"/NOLIST"}, "You must give a source filespec\n", 4},
      {{"C:\\A", "C:\\B\\", "C:\\Z"}, "Unrecognized modifier: C:\\Z\n" + usage, 4},
      {{"C:\\A", "C:\\B\\", "/X"}, "Unrecognized modifier: /X\n" + usage, 4},
      {{"C:\\NOWHERE\\A"}, "RELOKA: Path not found: C:\\NOWHERE\\\n", 1},
      {{"C:\\A\\*"}, "RELOKA: No directories match C:\\A\\*\n", 2},
      {{"C:\\A", "C:\\...\\X"}, "\"...\" not allowed in destination filespec.\n" + usage, 4},
      {{"C:\\A", "C:\\B*\\X"}, "Wildcards not allowed in destination directory\n" + usage, 4},
  };
  for (const Case& c : cases) {
    // One drive serves each case, as none of them gets as far as moving something. An empty output
    // shows that no summary is printed either.
    RunResult result = RunReloka(drive, c.args);
    std::string shown = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(result.err, c.err) << shown;
    EXPECT_EQ(result.code, c.code) << shown;
    EXPECT_EQ(result.out, "") << shown;
  }
}

TEST(RelokaCommandLineTest, NoDestinationMovesIntoTheCurrentDirectory) {
  TestDrive drive(DriveKind::kFat16);
  drive.AddFile("A\\B\\F", "f");
  drive.AddDirectory("HERE");
  // TESSARY_CURRENT given here replaces the root that RunReloka sets as the current directory.
  // Using HERE instead of the root shows that the missing destination means the current directory
  // and not "C:\".
  RunResult result = RunReloka(drive, {"C:\\A\\B"}, {{"TESSARY_CURRENT", "C:\\HERE"}});
  EXPECT_EQ(result.out, "Moved to C:\\HERE\\B.\n" + Summary(1));
  EXPECT_EQ(result.code, 0);
  ExpectClean(drive);
  EXPECT_EQ(drive.ReadFile("HERE\\B\\F"), "f");
}

}  // namespace
