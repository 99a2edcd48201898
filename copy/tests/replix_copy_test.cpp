// REPLIX copying on every kind of drive: structure kept and flattened, name mapping, joining,
// the /IF modifiers, attributes, dates and the summary line.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>

#include "copy/tests/replix_fixture.h"

namespace replix_test {
namespace {

using testing_support::DosStamp;

// The stamps rise strictly from kOld to kNew, which the /IF cases rely on. Their seconds are even
// because DOS times count in steps of two seconds; an odd value could not come back unchanged.
const uint32_t kOld = DosStamp(1991, 3, 4, 5, 6, 8);
const uint32_t kMid = DosStamp(1992, 7, 8, 9, 10, 12);
const uint32_t kNew = DosStamp(1993, 1, 11, 10, 20, 30);

// The one parameter is used for both drives, so these tests copy between drives of the same kind;
// mixed pairs are tested with the images.
class ReplixCopy : public ::testing::TestWithParam<DriveKind> {
 protected:
  ReplixCopy() : run(GetParam(), GetParam()) {}

  // The sizes cover an ordinary file, one above 65,535 bytes and an empty one, at three directory
  // depths and with three different stamps, so a mixed-up copy shows.
  void AddTree() {
    run.source.AddFile("SRC\\A.TXT", Pattern(3000, 1), 0x20, kOld);
    run.source.AddFile("SRC\\LIB\\B.C", Pattern(70000, 2), 0x20, kMid);
    run.source.AddFile("SRC\\LIB\\SUB\\C.C", "", 0x20, kNew);
  }

  // The expected values are read from the source drive after the run, so this fits only runs that
  // keep the date (no /TOUCH) and leave the source's contents alone.
  void ExpectCopied(const std::string& from, const std::string& to) {
    EXPECT_EQ(run.dest.ReadFile(to), run.source.ReadFile(from)) << to;
    EXPECT_EQ(run.dest.Stamp(to), run.source.Stamp(from)) << to;
  }

  void ExpectClean() { EXPECT_EQ(run.dest.Problems(), std::nullopt); }

  ReplixRun run;
};

TEST_P(ReplixCopy, RecreatesTheSourceStructure) {
  AddTree();
  // The part below the "..." is what gets recreated: SRC\LIB\B.C becomes BAK\LIB\B.C, without SRC.
  // BAK does not exist yet, hence /CREATE.
  RunResult result = run.Run({"C:\\SRC\\...*.*", "D:\\BAK\\", "/CREATE"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Created   D:\\BAK\\A.TXT\n"
            "Created   D:\\BAK\\LIB\\B.C\n"
            "Created   D:\\BAK\\LIB\\SUB\\C.C\n"
            "  3 file(s) created,  3 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  ExpectCopied("SRC\\A.TXT", "BAK\\A.TXT");
  ExpectCopied("SRC\\LIB\\B.C", "BAK\\LIB\\B.C");
  ExpectCopied("SRC\\LIB\\SUB\\C.C", "BAK\\LIB\\SUB\\C.C");
  ExpectClean();
}

TEST_P(ReplixCopy, FlattensWithSubdirsAndWildcardDirectories) {
  AddTree();
  // /SUBDIRS descends like "..." does, and /FLATTEN then drops LIB and LIB\SUB from the
  // destination. The names B.C and C.C differ, so flattening causes no clash here.
  RunResult result = run.Run({"C:\\SRC\\*.C", "D:\\", "/SUBDIRS", "/FLATTEN", "/NOVERIFY"});
  EXPECT_EQ(result.out, "Created   D:\\B.C\nCreated   D:\\C.C\n  2 file(s) created.\n");
  EXPECT_EQ(result.code, 0);
  ExpectCopied("SRC\\LIB\\B.C", "B.C");
  ExpectCopied("SRC\\LIB\\SUB\\C.C", "C.C");

  // A wildcard directory component is the first part that is recreated.
  result = run.Run({"C:\\S*\\LIB\\*.C", "D:\\W\\", "/CREATE", "/NOLIST"});
  // S* matches SRC, and without /SUBDIRS only LIB itself is searched, so C.C in LIB\SUB is not
  // counted.
  EXPECT_EQ(result.out, "  1 file(s) created,  1 file(s) verified.\n");
  ExpectCopied("SRC\\LIB\\B.C", "W\\SRC\\LIB\\B.C");
  ExpectClean();
}

TEST_P(ReplixCopy, MapsNamesThroughThePattern) {
  AddTree();
  // No directory holds more than one .C file, so /BYSIZE has nothing to reorder: B.C with 70,000
  // bytes is still listed before the empty C.C further down.
  RunResult result = run.Run({"C:\\SRC\\...*.C", "D:\\OUT\\*.BAK", "/CREATE", "/BYSIZE"});
  EXPECT_EQ(result.out,
            "Created   D:\\OUT\\LIB\\B.BAK\n"
            "Created   D:\\OUT\\LIB\\SUB\\C.BAK\n"
            "  2 file(s) created,  2 file(s) verified.\n");
  ExpectCopied("SRC\\LIB\\B.C", "OUT\\LIB\\B.BAK");

  // With a single source, a destination name without wildcards is simply the new name, and the
  // summary has no "read" count as a join would.
  result = run.Run({"C:\\SRC\\A.TXT", "D:\\NEW.DOC"});
  EXPECT_EQ(result.out, "Created   D:\\NEW.DOC\n  1 file(s) created,  1 file(s) verified.\n");
  ExpectCopied("SRC\\A.TXT", "NEW.DOC");
  ExpectClean();
}

TEST_P(ReplixCopy, DirectorySourceCopiesItsFilesIntoTheCurrentDirectory) {
  AddTree();
  run.dest.AddDirectory("WORK");
  RunResult result = run.Run({"C:\\SRC\\"}, "", {{"TESSARY_CURRENT", "D:\\WORK"}});
  EXPECT_EQ(result.out, "Created   D:\\WORK\\A.TXT\n  1 file(s) created,  1 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  ExpectCopied("SRC\\A.TXT", "WORK\\A.TXT");
  // The trailing backslash takes the files of SRC but not its subdirectories, so LIB must not
  // appear.
  EXPECT_EQ(run.dest.List("WORK"), std::vector<std::string>{"A.TXT"});
}

TEST_P(ReplixCopy, JoinsSelectedFilesIntoOne) {
  // B.TXT is added first on purpose: the joined file must still start with A.TXT, so the order of
  // creation does not decide the result.
  run.source.AddFile("SRC\\B.TXT", "beta\n");
  run.source.AddFile("SRC\\A.TXT", Pattern(100000));
  run.dest.AddDirectory("DIR");
  RunResult result = run.Run({"C:\\SRC\\*.TXT", "D:\\ALL.TXT"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Created   D:\\ALL.TXT\n  2 file(s) read,  1 file(s) created,  2 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.ReadFile("ALL.TXT"), Pattern(100000) + "beta\n");

  // A name list joins too; an existing directory as destination copies into it instead.
  result = run.Run({"C:\\SRC\\B.TXT,A.TXT", "D:\\AB", "/NOVERIFY"});
  // A name without an extension is reported with its dot, as "D:\AB.". The list names B.TXT first,
  // yet the contents checked below again begin with A.TXT.
  EXPECT_EQ(result.out, "Created   D:\\AB.\n  2 file(s) read,  1 file(s) created.\n");
  EXPECT_EQ(run.dest.ReadFile("AB"), Pattern(100000) + "beta\n");
  // DIR exists as a directory, so the same kind of argument now means two separate copies, and the
  // summary counts two created files and none read.
  result = run.Run({"C:\\SRC\\*.TXT", "D:\\DIR", "/NOLIST"});
  EXPECT_EQ(result.out, "  2 file(s) created,  2 file(s) verified.\n");
  EXPECT_EQ(run.dest.ReadFile("DIR\\B.TXT"), "beta\n");
  ExpectClean();
}

TEST_P(ReplixCopy, JoinLeavesOutTheJoinedFileItself) {
  run.source.AddFile("SRC\\A.TXT", "alpha\n");
  run.source.AddFile("SRC\\B.TXT", "beta\n");
  // The destination lies in the source directory and matches *.TXT itself.
  RunResult result = run.Run({"C:\\SRC\\*.TXT", "C:\\SRC\\ALL.TXT"});
  EXPECT_EQ(result.out,
            "Created   C:\\SRC\\ALL.TXT\n"
            "  2 file(s) read,  1 file(s) created,  2 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  // Now ALL.TXT exists before the walk starts. Were it taken as a source, three files would be
  // read and its old text would end up in the result.
  result = run.Run({"C:\\SRC\\*.TXT", "C:\\SRC\\ALL.TXT", "/OVERWRITE"});
  EXPECT_EQ(result.out,
            "Overwrote C:\\SRC\\ALL.TXT\n"
            "  2 file(s) read,  1 file(s) overwritten,  2 file(s) verified.\n");
  EXPECT_EQ(run.source.ReadFile("SRC\\ALL.TXT"), "alpha\nbeta\n");
}

// The sources MISSING (no destination), NEWER, OLDER and SAME than their destinations.
struct IfCase {
  // These follow the fixed source and destination arguments.
  std::vector<std::string> options;
  std::string out;
  int code;
};

void PrintTo(const IfCase& c, std::ostream* os) {
  *os << JoinedArguments(c.options);
}

// Combine pairs each drive kind with each case, so a parameter is a tuple: the kind first, the
// case second.
class ReplixIfModifiers : public ::testing::TestWithParam<std::tuple<DriveKind, IfCase>> {};

TEST_P(ReplixIfModifiers, SelectByTheDestination) {
  ReplixRun run(std::get<0>(GetParam()), std::get<0>(GetParam()));
  const IfCase& c = std::get<1>(GetParam());
  // All three existing destinations carry kMid, so only the source's stamp decides between newer,
  // older and same. MISSING.TXT has no counterpart on D:.
  run.source.AddFile("MISSING.TXT", "m", 0x20, kMid);
  run.source.AddFile("NEWER.TXT", "n", 0x20, kNew);
  run.source.AddFile("OLDER.TXT", "o", 0x20, kOld);
  run.source.AddFile("SAME.TXT", "s", 0x20, kMid);
  run.dest.AddFile("NEWER.TXT", "old", 0x20, kMid);
  run.dest.AddFile("OLDER.TXT", "old", 0x20, kMid);
  run.dest.AddFile("SAME.TXT", "old", 0x20, kMid);
  // The source has no drive or directory; it resolves through the fixture's default current
  // directory, C:\.
  std::vector<std::string> args{"*.TXT", "D:\\"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  RunResult result = run.Run(args);
  // The console is empty and no prompt may appear, so a file selected by an /IF modifier is
  // overwritten without asking.
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.code, c.code);
}

// /IFNEWER and /IFOLDER also take a file with no destination; adding /IFEXISTS removes it, which
// leaves NEWER.TXT alone. SAME.TXT passes neither date test. In the last case a file did match the
// source filespec but none was copied, so the code is 4 and not the 2 of "No files match".
INSTANTIATE_TEST_SUITE_P(
    Modifiers, ReplixIfModifiers,
    ::testing::Combine(
        ::testing::ValuesIn(testing_support::AllDriveKinds()),
        ::testing::Values(
            IfCase{{"/IFMISSING"},
                   "Created   D:\\MISSING.TXT\n  1 file(s) created,  1 file(s) verified.\n",
                   0},
            IfCase{{"/IFEXISTS", "/NOVERIFY"},
                   "Overwrote D:\\NEWER.TXT\nOverwrote D:\\OLDER.TXT\nOverwrote D:\\SAME.TXT\n"
                   "  3 file(s) overwritten.\n",
                   0},
            IfCase{{"/IFNEWER"},
                   "Created   D:\\MISSING.TXT\nOverwrote D:\\NEWER.TXT\n"
                   "  1 file(s) created,  1 file(s) overwritten,  2 file(s) verified.\n",
                   0},
            IfCase{{"/IFOLDER"},
                   "Created   D:\\MISSING.TXT\nOverwrote D:\\OLDER.TXT\n"
                   "  1 file(s) created,  1 file(s) overwritten,  2 file(s) verified.\n",
                   0},
            IfCase{{"/IFEXISTS", "/IFNEWER"},
                   "Overwrote D:\\NEWER.TXT\n  1 file(s) overwritten,  1 file(s) verified.\n",
                   0},
            IfCase{{"/IFMISSING", "/EXCLUDE:MISSING"},
                   "  0 file(s) created,  0 file(s) verified.\n",
                   4})),
    [](const auto& info) {
      // The index keeps the names unique, because the kind alone repeats for each case.
      return testing_support::DriveKindName(std::get<0>(info.param)) + "_" +
             std::to_string(info.index);
    });

TEST_P(ReplixCopy, AttributesModifiedAndTouch) {
  run.source.AddFile("A.TXT", "archived", 0x21, kOld);  // read-only and archive
  run.source.AddFile("B.TXT", "clean", 0x00, kOld);
  run.source.AddFile("H.TXT", "hidden", 0x22, kOld);

  // Only A.TXT qualifies: B.TXT lacks the archive bit 0x20, and H.TXT has it but is hidden (0x22 =
  // 0x20 + 0x02).
  RunResult result = run.Run({"C:\\*.TXT", "D:\\", "/MODIFIED", "/ATTRIBUTES", "/NOLIST"});
  EXPECT_EQ(result.out, "  1 file(s) created,  1 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  // The copy still has the archive bit that the source loses, so the attributes copied are those
  // from before the clearing.
  EXPECT_EQ(run.dest.Attributes("A.TXT"), 0x21);
  EXPECT_EQ(run.source.Attributes("A.TXT"), 0x01);  // archive bit cleared, read-only kept
  EXPECT_FALSE(run.dest.Exists("H.TXT"));

  // Hidden files only when named; without /ATTRIBUTES the copy is a normal, writable file.
  result = run.Run({"C:\\*.TXT", "D:\\", "+H", "/TOUCH", "/NOLIST"});
  EXPECT_EQ(result.out, "  1 file(s) created,  1 file(s) verified.\n");
  // The mask 0x07 covers read-only, hidden and system; the archive bit is left out of the check.
  EXPECT_EQ(run.dest.Attributes("H.TXT") & 0x07, 0);
  // /TOUCH gives the copy the time of the run, so the check needs a host clock set later than 1
  // January 2020.
  EXPECT_GT(run.dest.Stamp("H.TXT"), DosStamp(2020, 1, 1));
  result = run.Run({"C:\\B.TXT", "D:\\"});
  EXPECT_EQ(run.dest.Stamp("B.TXT"), kOld);
  EXPECT_EQ(run.dest.Attributes("B.TXT") & 0x07, 0);
  ExpectClean();
}

// The stored attribute of a host file, or "" when it has none.
std::string StoredValue(const std::filesystem::path& file, const char* name) {
  // getxattr adds no terminating zero, so the text is built from the returned length. A value over
  // 256 bytes makes the call fail and reads as "", like a missing one.
  char value[256];
  ssize_t length = getxattr(file.c_str(), name, value, sizeof value);
  return length < 0 ? "" : std::string(value, static_cast<size_t>(length));
}

// An incremental backup with /MODIFIED on a host drive: files that another program rewrites
// after the archive bit was cleared (a new time, or only a new size) are copied again.
TEST(ReplixModified, SeesFilesChangedOnTheHostAfterTheirArchiveBitWasCleared) {
  // Both drives are host directories, since the test rewrites the files with ordinary host calls
  // and reads their extended attributes.
  ReplixRun run(DriveKind::kHost, DriveKind::kHost);
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) run.source.AddFile(name, "first");
  // The host path uses lower-case names although the drive is addressed in capitals: A.TXT is
  // a.txt on disk.
  auto host = [&](const char* name) { return std::filesystem::path(run.source.HostPath()) / name; };
  // /OVERWRITE keeps the second run from prompting for the copies that the first one made.
  const std::vector<std::string> args = {"C:\\*.TXT", "D:\\", "/MODIFIED", "/OVERWRITE", "/NOLIST"};
  RunResult result = run.Run(args);
  EXPECT_EQ(result.out, "  3 file(s) created,  3 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(StoredValue(host("a.txt"), "user.DOSATTRIB"), "0x0");
  // Only the presence of the record is checked, so its format may change without touching this
  // test.
  EXPECT_NE(StoredValue(host("a.txt"), "user.tessary.archive"), "");

  // A.TXT: the same size, written a second later. B.TXT: longer, its old time put back to
  // the nanosecond. C.TXT stays as it was.
  struct stat before;
  // B.TXT's time must be read before the rewriting below changes it. It also serves as the base
  // for A.TXT's new time.
  ASSERT_EQ(stat(host("b.txt").c_str(), &before), 0);
  // "again" has five bytes like "first", so for A.TXT the size gives no hint and only the time
  // can.
  std::ofstream(host("a.txt")) << "again";
  // The first element is the access time, which UTIME_OMIT leaves as it is; the second sets the
  // modification time.
  struct timespec later[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, host("a.txt").c_str(), later, 0), 0);
  std::ofstream(host("b.txt"), std::ios::app) << "+";
  // The time is put back after the write, which would otherwise renew it. Only the size, now 6
  // instead of 5 bytes, tells that B.TXT changed.
  struct timespec same[2] = {{0, UTIME_OMIT}, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, host("b.txt").c_str(), same, 0), 0);

  result = run.Run(args);
  EXPECT_EQ(result.out, "  2 file(s) overwritten,  2 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(run.dest.ReadFile("A.TXT"), "again");
  EXPECT_EQ(run.dest.ReadFile("B.TXT"), "first+");
  // The second run cleared the bits again, so nothing qualifies, and files passed over by
  // /MODIFIED count as not matching: code 2.
  result = run.Run(args);
  EXPECT_EQ(result.err, "REPLIX: No files match C:\\*.TXT\n");
  EXPECT_EQ(result.code, 2);

  // Setting A explicitly stores A alone, without a record.
  result = testing_support::RunProgram(testing_support::ProgramPath("flago"),
                                       {"+A", "C:\\C.TXT", "/NOLIST"}, run.source.Environment());
  EXPECT_EQ(result.code, 0);
  // The first run had cleared this file's archive bit; after +A neither attribute may hold a
  // value.
  EXPECT_EQ(StoredValue(host("c.txt"), "user.DOSATTRIB"), "");
  EXPECT_EQ(StoredValue(host("c.txt"), "user.tessary.archive"), "");
}

// This runs each ReplixCopy test once per drive kind; the /IF tests have their own instantiation
// above.
INSTANTIATE_TEST_SUITE_P(Drives, ReplixCopy, ::testing::ValuesIn(testing_support::AllDriveKinds()),
                         [](const auto& info) {
                           return testing_support::DriveKindName(info.param);
                         });

}  // namespace
}  // namespace replix_test
