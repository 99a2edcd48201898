// FLAGO end to end: the built program on host and image drives, whole outputs and exit codes,
// and the attributes that the drive holds afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/expect_run.h"
#include "testing/program_run.h"
#include "testing/test_drive.h"

namespace {

using testing_support::DosStamp;
using testing_support::DriveKind;
using testing_support::ExpectRun;
using testing_support::RunResult;
using testing_support::TestDrive;

// Compared with the whole of standard error, so even the space before the first line break has to
// match the program's text.
const std::string kUsage =
    "Usage:\tFLAGO [+ASHR] [-ASHR] path\\...file.ext \n"
    "  +ASHR -ASHR /EXCLUDE:file.ext  /?\n"
    "  /BEFORE:date:time /SINCE:date:time /ON:date:time /BIGGER:size /SMALLER:size\n"
    "  /NOLIST\n"
    "V2.0 Jan 11 1993\n"
    "Part of the Tessary file tools; free to use and to share.\n";

// The DOS attribute bits. Each is a bit of its own, so kA | kR stands for 0x21.
constexpr uint8_t kA = 0x20, kS = 0x04, kH = 0x02, kR = 0x01;

/// The listing line of a file with the drive's default stamp (11 January 1993, 12:00).
std::string Line(const std::string& name, const std::string& size, uint8_t attribute,
                 const std::string& date = " 1-11-93  12:00:00") {
  // An unset bit becomes a space, which keeps the letters in fixed columns.
  auto letter = [&](uint8_t bit, char c) { return (attribute & bit) ? c : ' '; };
  char line[96];
  // The size comes as text because the caller writes its thousands separator, as in "1,234". With
  // the usual widths a line has 52 characters including the line break, well within the buffer.
  std::snprintf(line, sizeof line, "%-13s %12s %s %c %c%c%c\n", name.c_str(), size.c_str(),
                date.c_str(), letter(kA, 'A'), letter(kS, 'S'), letter(kH, 'H'), letter(kR, 'R'));
  return line;
}

// Only 1 takes the singular; 0 gives "0 files." as the program does. The number has no thousands
// separator, which is enough for the small counts used here.
std::string Summary(int changed) {
  return "  Set attributes of " + std::to_string(changed) +
         (changed == 1 ? " file.\n" : " files.\n");
}

// Runs each of its tests once per drive kind. GoogleTest builds a new fixture for every test, so
// no files or attributes carry over from one test to the next.
class FlagoTest : public testing::TestWithParam<DriveKind> {
 protected:
  RunResult Flago(const std::vector<std::string>& args,
                  std::map<std::string, std::string> extra = {}) const {
    // The drive's own variables come first and `extra` is applied last, so a test can add a
    // variable or replace one set here.
    std::map<std::string, std::string> env = drive.Environment();
    // Relative filespecs start at the root: DOCS\A.TXT is listed under the heading C:\DOCS\.
    env["TESSARY_CURRENT"] = "C:\\";
    env["TESSARY_DATE"] = "1993-01-11";
    for (const auto& [name, value] : extra) env[name] = value;
    return testing_support::RunProgram(testing_support::ProgramPath("flago"), args, env);
  }

  // Checks the drive's structure after the runs; an empty optional means that no problem was
  // found.
  void ExpectClean() const { EXPECT_EQ(drive.Problems(), std::nullopt); }

  // GoogleTest sets the parameter before it builds the fixture, so GetParam can be used in this
  // initializer.
  TestDrive drive{GetParam()};
};

TEST_P(FlagoTest, SetsAndClearsWithHeadingsPerDirectory) {
  drive.AddFile("README.TXT", "hello", kA);
  // B.TXT is added before A.TXT but expected after it, so the order of the listing cannot come
  // from the order of creation. Its 1234 bytes also exercise the separator in the size column.
  drive.AddFile("DOCS\\B.TXT", std::string(1234, 'b'), kA | kR);
  drive.AddFile("DOCS\\A.TXT", "", kA | kH);
  drive.AddFile("DOCS\\X.BAK", "x", kA);
  drive.AddFile("DOCS\\SUB\\C.TXT", "cc", 0);
  // A directory without a selected file must not produce a heading.
  drive.AddDirectory("EMPTY");

  // A.TXT goes from 0x22 to 0x03: setting R gives 0x23 and clearing A takes 0x20 away. C.TXT has
  // no archive bit to clear and only gains R. X.BAK does not match and keeps its attributes.
  ExpectRun(Flago({"+R", "-A", "\\...*.TXT"}),
            "\nC:\\\n" + Line("README.TXT", "5", kR) + "\nC:\\DOCS\\\n" +
                Line("A.TXT", "0", kH | kR) + Line("B.TXT", "1,234", kR) + "\nC:\\DOCS\\SUB\\\n" +
                Line("C.TXT", "2", kR) + Summary(4),
            "", 0);
  EXPECT_EQ(drive.Attributes("README.TXT"), kR);
  EXPECT_EQ(drive.Attributes("DOCS\\A.TXT"), kH | kR);
  EXPECT_EQ(drive.Attributes("DOCS\\X.BAK"), kA);
  EXPECT_EQ(drive.Attributes("DOCS\\SUB\\C.TXT"), kR);

  // Every selected file gets the call, also when nothing changes; /NOLIST leaves the summary.
  ExpectRun(Flago({"+r", "c:\\docs\\*.txt", "/nolist"}), Summary(2), "", 0);
  // Lower-case letters work as well, and one specifier can hold several. A.TXT has 0x03 from the
  // first run; setting S gives 0x07 and clearing R and H leaves 0x04.
  ExpectRun(Flago({"-rh", "+s", "DOCS\\A.TXT"}),
            "\nC:\\DOCS\\\n" + Line("A.TXT", "0", kS) + Summary(1), "", 0);
  EXPECT_EQ(drive.Attributes("DOCS\\A.TXT"), kS);
  ExpectClean();
}

TEST_P(FlagoTest, SelectionModifiersAfterTheFilespec) {
  // The runs below build on each other: the attributes expected in one are partly those left by
  // the runs before it.
  drive.AddFile("OLD.TXT", "o", kA, DosStamp(1992, 12, 31, 23, 59, 58));
  drive.AddFile("NEW.TXT", "n", kA | kR);
  drive.AddFile("NOTES.TXT", "nn", kA);
  drive.AddFile("KEEP.DOC", "k", kA);

  // A trailing -R selects only files that are not read-only yet.
  ExpectRun(Flago({"+R", "*.TXT", "-R", "/EXCLUDE:NOTES"}),
            "\nC:\\\n" + Line("OLD.TXT", "1", kA | kR, "12-31-92  23:59:58") + Summary(1), "", 0);
  // /SINCE drops OLD.TXT and /SMALLER:1 drops NOTES.TXT with its 2 bytes. The files of exactly 1
  // byte stay, so the size limit is inclusive.
  ExpectRun(Flago({"-A", "*.*", "/SINCE:1-1-93", "/SMALLER:1"}),
            "\nC:\\\n" + Line("KEEP.DOC", "1", 0) + Line("NEW.TXT", "1", kR) + Summary(2), "", 0);
  // The two names are given in one argument with a comma. The listing still follows the names,
  // KEEP.DOC before NEW.TXT.
  ExpectRun(Flago({"+A", "NEW.TXT,KEEP.DOC"}),
            "\nC:\\\n" + Line("KEEP.DOC", "1", kA) + Line("NEW.TXT", "1", kA | kR) + Summary(2), "",
            0);
  // OLD.TXT still has A and R from the first run, since the runs between did not select it.
  ExpectRun(Flago({"+H", "*.*", "/ON:12-31-92"}),
            "\nC:\\\n" + Line("OLD.TXT", "1", kA | kH | kR, "12-31-92  23:59:58") + Summary(1), "",
            0);
  // Two changes are enough to pass the argument count, and the conflict is found before the lack
  // of a filespec. No usage text follows this message.
  ExpectRun(Flago({"-H", "+H"}), "", "Conflicting attribute changes.\n", 4);
  ExpectClean();
}

TEST_P(FlagoTest, NothingToDo) {
  drive.AddFile("A.TXT", "a", kA);
  drive.AddDirectory("SUB");
  // The message repeats the filespec as typed, not the full path that the walk uses.
  ExpectRun(Flago({"+R", "*.XYZ"}), "", "FLAGO: No files match *.XYZ\n", 2);
  // SUB exists, but directories are excluded from the selection, so it counts as no match.
  ExpectRun(Flago({"+R", "SUB"}), "", "FLAGO: No files match SUB\n", 2);
  ExpectRun(Flago({"+R", "*.TXT", "/BIGGER:2"}), "", "FLAGO: No files match *.TXT\n", 2);
  // A missing directory is told apart from a missing file: it has its own message and code 1
  // instead of 2.
  ExpectRun(Flago({"+R", "C:\\NOWHERE\\*.TXT"}), "", "FLAGO: Path not found: C:\\NOWHERE\\\n", 1);
  EXPECT_EQ(drive.Attributes("A.TXT"), kA);
}

#ifdef TESSARY_FAULT_HOOKS
// The fault makes the second attribute call fail, which falls on B.TXT in name order. B.TXT gets
// no listing line, the heading is not repeated for C.TXT, and 2 changes out of 3 selected files
// give code 3.
TEST_P(FlagoTest, ARefusedChangeIsReportedAndTheWalkGoesOn) {
  drive.AddFile("A.TXT", "a", kA);
  drive.AddFile("B.TXT", "b", kA);
  drive.AddFile("C.TXT", "c", kA);
  ExpectRun(Flago({"+R", "*.TXT"}, {{"TESSARY_FAULT", "set-attributes:2"}}),
            "\nC:\\\n" + Line("A.TXT", "1", kA | kR) + Line("C.TXT", "1", kA | kR) + Summary(2),
            "Can't set attributes of C:\\B.TXT: Permission denied\n", 3);
  EXPECT_EQ(drive.Attributes("B.TXT"), kA);
  EXPECT_EQ(drive.Attributes("C.TXT"), kA | kR);
  ExpectClean();
}
#endif

// GoogleTest runs the parameterized tests only through this instantiation.
INSTANTIATE_TEST_SUITE_P(DriveKinds, FlagoTest, testing::ValuesIn(testing_support::AllDriveKinds()),
                         [](const testing::TestParamInfo<DriveKind>& info) {
                           // The name becomes part of the test's name, so it must be unique and
                           // made of letters, digits and underscores.
                           return testing_support::DriveKindName(info.param);
                         });

// C:\\DOCS holds F01 .. F15; the first cluster of its chain (the dot entries and F01 .. F14)
// links to a free cluster, so F15 cannot be reached; then the first cluster itself is free.
// After each run the link is mended and the image checked.
TEST(FlagoImageTest, ADamagedDirectoryIsReportedAfterWhatCouldBeChanged) {
  TestDrive drive(DriveKind::kFat12);
  std::string listed;
  for (int i = 1; i <= 15; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.TXT", i);
    drive.AddFile(std::string("DOCS\\") + name, "", kA);
    // F15 is left out of the expected lines because the broken link hides it.
    if (i <= 14) listed += Line(name, "0", kA | kR);
  }
  // This directory comes after DOCS in the walk, so its file shows that the walk goes on past the
  // damage.
  drive.AddFile("Z\\Y.TXT", "y", kA);
  // A directory entry takes 32 bytes, so the 2 dot entries and 14 files fill 512 bytes and F15
  // needs a second cluster. The assertion stops the test if the layout differs, since chain[1] is
  // used below.
  std::vector<uint32_t> chain = drive.Clusters("DOCS");
  ASSERT_EQ(chain.size(), 2u);
  drive.SetFatEntry(chain[0], 2000);  // a free cluster of the floppy
  std::map<std::string, std::string> env = drive.Environment();
  auto flago = [&env](const std::vector<std::string>& args) {
    return testing_support::RunProgram(testing_support::ProgramPath("flago"), args, env);
  };
  // All 15 files that were delivered are changed, 14 in DOCS and 1 in Z. The code is still 3
  // because the walk could not read DOCS to its end.
  ExpectRun(flago({"+R", "C:\\...*.TXT"}),
            "\nC:\\DOCS\\\n" + listed + "\nC:\\Z\\\n" + Line("Y.TXT", "1", kA | kR) + Summary(15),
            "Error reading directory C:\\DOCS: General failure\n", 3);
  // The link has to be back before the checks, or F15 could not be found to show that it kept its
  // attributes.
  drive.SetFatEntry(chain[0], chain[1]);
  EXPECT_EQ(drive.Problems(), std::nullopt);
  EXPECT_EQ(drive.Attributes("DOCS\\F14.TXT"), kA | kR);
  EXPECT_EQ(drive.Attributes("DOCS\\F15.TXT"), kA);
  EXPECT_EQ(drive.Attributes("Z\\Y.TXT"), kA | kR);

  // Now nothing of DOCS can be read. No file is selected and the walk has failed, which gives 4
  // where an ordinary lack of matches gives 2.
  drive.SetFatEntry(chain[0], 0);
  ExpectRun(flago({"-R", "C:\\DOCS\\*.*"}), "",
            "Error reading directory C:\\DOCS: General failure\n"
            "FLAGO: No files match C:\\DOCS\\*.*\n",
            4);
  drive.SetFatEntry(chain[0], chain[1]);
  EXPECT_EQ(drive.Problems(), std::nullopt);
  // R from the first run is still set, so the -R run did not reach the file.
  EXPECT_EQ(drive.Attributes("DOCS\\F14.TXT"), kA | kR);
}

// A name with ESC in its entry (which no DOS path can reach) is reported with a placeholder.
TEST(FlagoImageTest, ControlCharactersOfANameAreShownAsPlaceholders) {
  TestDrive drive(DriveKind::kFat12);
  drive.AddFile("AXB.TXT", "a", kA);
  drive.AddFile("OK.TXT", "ok", kA);
  // Both texts have 11 characters, the length of the name field in a directory entry, so nothing
  // after it moves. The second one is split because a hex escape takes in every hex digit that
  // follows, and the B would become part of it.
  drive.PatchImage("AXB     TXT",
                   "A\x1B"
                   "B     TXT");
  RunResult result = testing_support::RunProgram(testing_support::ProgramPath("flago"),
                                                 {"+R", "C:\\*.*"}, drive.Environment());
  // The walk delivers both files, but the path with the control character cannot be opened. One
  // change out of 2 selected files gives code 3, and OK.TXT is still handled.
  ExpectRun(result, "\nC:\\\n" + Line("OK.TXT", "2", kA | kR) + Summary(1),
            "Can't set attributes of C:\\A?B.TXT: No such file or directory\n", 3);
  EXPECT_EQ(drive.Attributes("OK.TXT"), kA | kR);
}

TEST(FlagoImageTest, WriteProtectedImageRefusesEveryChange) {
  TestDrive drive(DriveKind::kFat12);
  drive.AddFile("A.TXT", "a", kA);
  drive.AddFile("B.TXT", "b", kA);
  // The image is a single file on the host, so taking away its write permission protects the whole
  // drive.
  ASSERT_EQ(chmod(drive.HostPath().c_str(), 0444), 0);
  std::map<std::string, std::string> env = drive.Environment();
  RunResult result =
      testing_support::RunProgram(testing_support::ProgramPath("flago"), {"+R", "C:\\*.*"}, env);
  // The heading is already written when the first change is refused, so it stands above a summary
  // of 0. The walk itself succeeded, so the code is 3 and not 4.
  ExpectRun(result, "\nC:\\\n" + Summary(0),
            "Can't set attributes of C:\\A.TXT: Write protected\n"
            "Can't set attributes of C:\\B.TXT: Write protected\n",
            3);
  ASSERT_EQ(chmod(drive.HostPath().c_str(), 0644), 0);
  EXPECT_EQ(drive.Attributes("A.TXT"), kA);
}

TEST(FlagoDepthTest, BelowADeepCurrentDirectoryEveryNameThatFitsIsReached) {
  // The lengths decide this test: the current directory has 182 characters, `deep` 236 and
  // `deeper` 245.
  TestDrive drive(DriveKind::kHost);
  std::string current = "C:";
  for (int level = 0; level < 20; ++level) current += "\\ABCDEFGH";
  std::string deep = current;
  for (int level = 0; level < 6; ++level) deep += "\\X1234567";
  std::string deeper = deep + "\\X1234567";
  drive.AddFile(deep + "\\F.TXT", "f", kA);
  drive.AddFile(deeper + "\\G.TXT", "g", kA);  // 251 characters
  // This path would have 258 characters, and H.TXT one level further down 260. Both are to be
  // skipped with a message, while G.TXT still fits.
  drive.AddFile(deeper + "\\LONGNAME.TXT", "l", kA);
  drive.AddFile(deeper + "\\X1234567\\H.TXT", "h", kA);
  std::map<std::string, std::string> env = drive.Environment();
  env["TESSARY_CURRENT"] = current;
  RunResult result =
      testing_support::RunProgram(testing_support::ProgramPath("flago"), {"+R", "...*.TXT"}, env);
  // Skipped names are neither selected nor counted as a failure of the walk, so 2 changes out of 2
  // selected files give code 0.
  ExpectRun(result,
            "\n" + deep + "\\\n" + Line("F.TXT", "1", kA | kR) + "\n" + deeper + "\\\n" +
                Line("G.TXT", "1", kA | kR) + Summary(2),
            "Path too long, skipped: " + deeper + "\\LONGNAME.TXT\n" +
                "Path too long, skipped: " + deeper + "\\X1234567\\\n",
            0);
  EXPECT_EQ(drive.Attributes(deeper + "\\LONGNAME.TXT"), kA);
}

// Links back to a directory's own or its parent (`A -> .`, `UP -> ..`) are not listed, so a
// `...` walk ends and meets every real file once; named directly, the link still leads there.
TEST(FlagoLinkTest, LinksBackUpTheTreeAreNotWalkedInto) {
  TestDrive drive(DriveKind::kHost);
  drive.AddFile("WORK\\F.TXT", "f", kA);
  drive.AddFile("WORK\\SUB\\G.TXT", "g", kA);
  // The links are made on the host, where this folder has a lower-case name; the DOS paths below
  // say WORK.
  std::filesystem::path work = std::filesystem::path(drive.HostPath()) / "work";
  std::filesystem::create_directory_symlink(".", work / "a");
  std::filesystem::create_directory_symlink(".", work / "b");
  std::filesystem::create_directory_symlink("..", work / "sub" / "up");
  // From SUB this leads two levels up, to the root of the drive, so links past the parent are
  // covered too.
  std::filesystem::create_directory_symlink("../..", work / "sub" / "top");
  RunResult result = testing_support::RunProgram(testing_support::ProgramPath("flago"),
                                                 {"+R", "C:\\WORK\\...*.*"}, drive.Environment());
  // Following A or B would deliver F.TXT again at every level. Each file appears once, and no
  // heading names a link.
  ExpectRun(result,
            "\nC:\\WORK\\\n" + Line("F.TXT", "1", kA | kR) + "\nC:\\WORK\\SUB\\\n" +
                Line("G.TXT", "1", kA | kR) + Summary(2),
            "", 0);
  // UP leads from SUB to WORK and A leads from WORK to itself, so this path ends in WORK and
  // selects F.TXT alone. Clearing R leaves it with A.
  result = testing_support::RunProgram(testing_support::ProgramPath("flago"),
                                       {"-R", "C:\\WORK\\SUB\\UP\\A\\*.TXT", "/NOLIST"},
                                       drive.Environment());
  ExpectRun(result, "  Set attributes of 1 file.\n", "", 0);
  EXPECT_EQ(drive.Attributes("WORK\\F.TXT"), kA);
}

TEST(FlagoMemoryTest, ExhaustedMemoryEndsWithCodeThree) {
  TestDrive drive(DriveKind::kHost);
  drive.AddFile("A.TXT", "a", kA);
  std::map<std::string, std::string> env = drive.Environment();
  env["TESSARY_MEMORY"] = "64";
  RunResult result =
      testing_support::RunProgram(testing_support::ProgramPath("flago"), {"+R", "C:\\*.*"}, env);
  // The output is empty and A.TXT keeps its attributes, so memory runs out before the first
  // heading and the first change.
  ExpectRun(result, "", "Out of memory.\n", 3);
  EXPECT_EQ(drive.Attributes("A.TXT"), kA);
}

/// Command-line errors: they need no files, so one host drive serves them all.
TEST(FlagoCommandLineTest, UsageAndErrors) {
  TestDrive drive(DriveKind::kHost);
  drive.AddFile("A.TXT", "a", kA);
  std::map<std::string, std::string> env = drive.Environment();
  env["TESSARY_CURRENT"] = "C:\\";
  // Each case gives the arguments, the whole of standard error and the exit code. The order of the
  // checks shows in the codes: /? alone has too few arguments and ends with 4, while +R /? reaches
  // the option handler and ends with 0.
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int code;
  } cases[] = {
      {{}, kUsage, 4},
      {{"+R"}, kUsage, 4},
      {{"/?"}, kUsage, 4},
      {{"+R", "/?"}, kUsage, 0},
      {{"+R", "/HELP"}, kUsage, 0},
      {{"+R", "/h", "*.TXT"}, kUsage, 0},
      {{"*.TXT", "+R"},
       "You must specify attributes to change immediately after FLAGO.\n" + kUsage,
       4},
      {{"+", "-", "*.TXT"},
       "You must specify attributes to change immediately after FLAGO.\n" + kUsage,
       4},
      {{"+D", "*.*"}, "Invalid attribute specifier \"D\"\n" + kUsage, 4},
      {{"-V", "*.*"}, "Invalid attribute specifier \"V\"\n" + kUsage, 4},
      {{"+R", "-R", "*.*"}, "Conflicting attribute changes.\n", 4},
      {{"+R", "-A"}, "You must specify a filename: \n" + kUsage, 4},
      {{"+R", "A.TXT", "B.TXT"}, "Unrecognized modifier: B.TXT\n" + kUsage, 4},
      {{"+R", "A.TXT", "/X"}, "Unrecognized modifier: /X\n" + kUsage, 4},
      {{"+R", "A.TXT", "+D"}, "Invalid attribute specifier \"D\"\n" + kUsage, 4},
      {{"+R", "A.TXT", "/BEFORE:2-30-93"},
       "Invalid date/time: :2-30-93\n"
       "A date is month-day[-yy], a time hh:mm[:ss]: /BEFORE:1-15-93:14:30\n" +
           kUsage,
       4},
      {{"+R", "VERYLONGNAME.TXT"}, "\"VERYLONGNAME.TXT\" is not a valid filename.\n" + kUsage, 4},
      {{"+R", "\\...\\SUB\\*.TXT"}, "Directories not allowed after \"...\"\n" + kUsage, 4},
      {{"+R", std::string(300, 'A')},
       "Argument longer than 255 characters: " + std::string(40, 'A') + "...\n" + kUsage,
       4},
  };
  // EXPECT rather than ASSERT lets the later cases run after one has failed.
  for (const Case& c : cases) {
    RunResult result =
        testing_support::RunProgram(testing_support::ProgramPath("flago"), c.args, env);
    // Labels a failure with the first two arguments at most; the size checks keep the empty and
    // one-argument cases within the vector.
    std::string shown =
        c.args.empty() ? "(none)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(result.out, "") << shown;
    EXPECT_EQ(result.err, c.err) << shown;
    EXPECT_EQ(result.code, c.code) << shown;
  }
  // Several cases name A.TXT or a pattern that matches it, so this shows that none of the rejected
  // commands changed a file.
  EXPECT_EQ(drive.Attributes("A.TXT"), kA);
}

}  // namespace
