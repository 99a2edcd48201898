// ZAPF end to end: the built program on host and image drives, whole outputs and exit codes,
// and every file outside the selection still there afterwards.

#include <sys/statvfs.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>

#include "filetools/tests/removal_fixture.h"

namespace removal_testing {
namespace {

const std::string kUsage = Usage("ZAPF path\\...file.ext");
const std::string kGroupQuestion = "Delete C:\\*.BAK (No, Yes, Individually confirm) ? ";
const std::string kAnswerKey = "Answer <ENTER>, N(o), Y(es), Q(uit), or A(ll)\n";
const std::string kRootHeader = "\nC:\\\n";
// Stands in an expected output for the drive's free space, which a host drive cannot fix.
const std::string kFree = "<free>";

std::string Grouped(uint64_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

/// "Deleted " and the listing line of a file with the drive's default stamp.
std::string Deleted(const std::string& name, uint64_t size,
                    const std::string& attributes = "A    ") {
  char line[80];
  std::snprintf(line, sizeof line, "Deleted %-13s %12s  1-11-93  12:00:00 %s\n", name.c_str(),
                Grouped(size).c_str(), attributes.c_str());
  return line;
}

/// The summary of `files` deleted files of `bytes` in all that took `clusterBytes` on disk.
std::string Summary(uint32_t files, uint64_t bytes, uint64_t clusterBytes) {
  return "Deleted " + Grouped(files) + " files,  " + Grouped(bytes) + " (" + Grouped(clusterBytes) +
         ") bytes.  " + kFree + " bytes free.\n";
}

class ZapfTest : public RemovalTest {
 protected:
  RunResult Zapf(const std::vector<std::string>& args, const std::string& input = "") const {
    return Run("zapf", args, input);
  }

  /// The drive's allocation unit: the image's boot sector, or the host file system's block.
  uint64_t ClusterBytes() const {
    if (!drive.IsImage()) {
      struct statvfs host = HostSpace();
      return host.f_frsize ? host.f_frsize : host.f_bsize;
    }
    std::ifstream image(drive.HostPath(), std::ios::binary);
    unsigned char boot[14] = {};
    image.read(reinterpret_cast<char*>(boot), sizeof boot);
    return (boot[11] | boot[12] << 8) * uint64_t{boot[13]};
  }

  struct statvfs HostSpace() const {
    struct statvfs host {};
    statvfs(drive.HostPath().c_str(), &host);
    return host;
  }

  /// Checks standard output against `expected`, where kFree is the free space now: exact on
  /// an image (as mtools counts it); on a host drive, whose free space other programs change,
  /// a grouped number within 1% of what the host reports, in full even beyond 32 bits.
  void ExpectOut(const RunResult& result, std::string expected) const {
    size_t at = expected.find(kFree);
    if (at == std::string::npos) {
      EXPECT_EQ(result.out, expected);
    } else if (drive.IsImage()) {
      EXPECT_EQ(result.out, expected.replace(at, kFree.size(), Grouped(ImageFreeBytes())));
    } else {
      std::string head = expected.substr(0, at), tail = expected.substr(at + kFree.size());
      EXPECT_TRUE(result.out.starts_with(head) && result.out.ends_with(tail)) << result.out;
      std::string number = result.out.substr(
          head.size(), result.out.size() - std::min(result.out.size(), head.size() + tail.size()));
      ASSERT_TRUE(std::regex_match(number, std::regex("[1-9][0-9]{0,2}(,[0-9]{3})*|0")))
          << result.out;
      double shown = std::stod(std::regex_replace(number, std::regex(","), ""));
      double host = double(HostSpace().f_bavail) * ClusterBytes();
      EXPECT_NEAR(shown, host, host / 100) << result.out;
    }
  }

  uint64_t ImageFreeBytes() const {
    RunResult dir = testing_support::RunTool("mdir", {"-i", drive.HostPath(), "::"},
                                             testing_support::MtoolsEnvironment());
    std::smatch match;
    EXPECT_TRUE(std::regex_search(dir.out, match, std::regex("([0-9 ]+) bytes free"))) << dir.out;
    std::string digits = std::regex_replace(match[1].str(), std::regex(" "), "");
    return std::stoull(digits);
  }

  /// A.BAK of 10 bytes, B.BAK of 20 and KEEP.TXT in the root.
  void AddTwoBackups() {
    drive.AddFile("A.BAK", std::string(10, 'a'));
    drive.AddFile("B.BAK", std::string(20, 'b'));
    drive.AddFile("KEEP.TXT", "keep");
  }
};

TEST_P(ZapfTest, GroupQuestionNotAnsweredYesDeletesNothing) {
  AddTwoBackups();
  for (std::string input : {"N\n", "\n", "X\n", "no\n", ""}) {
    RunResult result = Zapf({"*.BAK"}, input);
    // At the end of the input nobody typed a line end, so ZAPF ends the question's line.
    std::string end = input.empty() ? "\n" : "";
    EXPECT_EQ(result.out, kGroupQuestion + end) << "input " << input;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.code, 1);
    ExpectKept({"A.BAK", "B.BAK", "KEEP.TXT"});
  }
}

TEST_P(ZapfTest, GroupQuestionAnsweredYesDeletesTheGroup) {
  AddTwoBackups();
  uint64_t cluster = ClusterBytes();
  RunResult result = Zapf({"*.BAK"}, "y\n");
  ExpectOut(result, kGroupQuestion + kRootHeader + Deleted("A.BAK", 10) + Deleted("B.BAK", 20) +
                        Summary(2, 30, 3 * cluster));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.code, 0);
  ExpectGone({"A.BAK", "B.BAK"});
  ExpectKept({"KEEP.TXT"});
}

// I at the group question: Enter and N keep a file, Y deletes it, A deletes it and all the
// rest without further questions.
TEST_P(ZapfTest, IndividuallyConfirmedAnswers) {
  for (char name : std::string("ABCDE")) drive.AddFile(std::string(1, name) + ".BAK", "12345");
  drive.AddFile("KEEP.TXT", "keep");
  uint64_t cluster = ClusterBytes();
  RunResult result = Zapf({"*.BAK"}, "I\n\nn\ny\na\n");
  auto question = [](char name) { return "Delete C:\\" + std::string(1, name) + ".BAK ? [N] "; };
  ExpectOut(result, kGroupQuestion + kAnswerKey + kRootHeader + question('A') + question('B') +
                        question('C') + Deleted("C.BAK", 5) + question('D') + Deleted("D.BAK", 5) +
                        Deleted("E.BAK", 5) + Summary(3, 15, 4 * cluster));
  EXPECT_EQ(result.code, 0);
  ExpectGone({"C.BAK", "D.BAK", "E.BAK"});
  ExpectKept({"A.BAK", "B.BAK", "KEEP.TXT"});
}

// Q, ESC, Ctrl-C and the end of the input stop the walk; the summary still follows.
TEST_P(ZapfTest, QuitAnswersStopTheWalk) {
  const std::string question = "Delete C:\\B.BAK ? [N] ";
  struct Case {
    std::string input, afterQuestion;
  } cases[] = {{"I\nY\nQ\n", ""},
               {"I\nY\nq\n", ""},
               {"I\nY\n\x1b\n", ""},
               {"I\nY\n\x03\n", ""},
               {"I\nY\n", "\n"}};
  drive.AddFile("B.BAK", std::string(20, 'b'));
  drive.AddFile("C.BAK", "c");
  for (const Case& c : cases) {
    drive.AddFile("A.BAK", std::string(10, 'a'));
    RunResult result = Zapf({"*.BAK"}, c.input);
    ExpectOut(result, kGroupQuestion + kAnswerKey + kRootHeader + "Delete C:\\A.BAK ? [N] " +
                          Deleted("A.BAK", 10) + question + c.afterQuestion +
                          Summary(1, 10, 2 * ClusterBytes()));
    EXPECT_EQ(result.code, 0);
    ExpectGone({"A.BAK"});
    ExpectKept({"B.BAK", "C.BAK"});
  }
}

// /P asks per file without a group question; an answer outside the set repeats the question,
// and only five characters of a line count, the rest answering the next question.
TEST_P(ZapfTest, PromptOptionAsksEachFile) {
  AddTwoBackups();
  RunResult result = Zapf({"*.BAK", "/P"}, "X\nNNNNNY\n");
  ExpectOut(result, kAnswerKey + kRootHeader + "Delete C:\\A.BAK ? [N] Delete C:\\A.BAK ? [N] " +
                        "Delete C:\\B.BAK ? [N] " + Deleted("B.BAK", 20) +
                        Summary(1, 20, 2 * ClusterBytes()));
  EXPECT_EQ(result.code, 0);
  ExpectGone({"B.BAK"});
  ExpectKept({"A.BAK", "KEEP.TXT"});
}

TEST_P(ZapfTest, EveryAnswerNoStillSummarises) {
  AddTwoBackups();
  RunResult result = Zapf({"/INDIV", "*.BAK"}, "N\n\n");
  ExpectOut(result, kAnswerKey + kRootHeader + "Delete C:\\A.BAK ? [N] Delete C:\\B.BAK ? [N] " +
                        Summary(0, 0, 0));
  EXPECT_EQ(result.code, 0);
  ExpectKept({"A.BAK", "B.BAK", "KEEP.TXT"});
}

TEST_P(ZapfTest, NoConfirmAndNolist) {
  AddTwoBackups();
  uint64_t cluster = ClusterBytes();
  RunResult result = Zapf({"*.BAK/NOCO/NOLI"});
  ExpectOut(result, Summary(2, 30, 3 * cluster));
  EXPECT_EQ(result.code, 0);
  ExpectGone({"A.BAK", "B.BAK"});
  ExpectKept({"KEEP.TXT"});
}

// A plain name or a name list is deleted at once, without any question.
TEST_P(ZapfTest, NoWildcardNoQuestion) {
  AddTwoBackups();
  drive.AddFile("C.BAK", "c");
  uint64_t cluster = ClusterBytes();
  RunResult result = Zapf({"a.bak,C.BAK"});
  ExpectOut(result,
            kRootHeader + Deleted("A.BAK", 10) + Deleted("C.BAK", 1) + Summary(2, 11, 3 * cluster));
  EXPECT_EQ(result.code, 0);
  ExpectGone({"A.BAK", "C.BAK"});
  ExpectKept({"B.BAK", "KEEP.TXT"});
}

// ... deletes through the tree with a header per directory that has matches; the directories
// themselves stay.
TEST_P(ZapfTest, RecursionWithHeaders) {
  drive.AddFile("X\\ONE.TMP", "1");
  drive.AddFile("X\\OTHER\\KEEP.TXT", "keep");
  drive.AddFile("X\\SUB\\TWO.TMP", "22");
  drive.AddFile("X\\SUB\\KEEP.TXT", "keep");
  drive.AddFile("X\\SUB\\DEEP\\THREE.TMP", "333");
  drive.AddFile("TOP.TMP", "outside");
  uint64_t cluster = ClusterBytes();
  RunResult result = Zapf({"C:\\X\\...*.TMP"}, "Y\n");
  ExpectOut(result, "Delete C:\\X\\...*.TMP (No, Yes, Individually confirm) ? \nC:\\X\\\n" +
                        Deleted("ONE.TMP", 1) + "\nC:\\X\\SUB\\\n" + Deleted("TWO.TMP", 2) +
                        "\nC:\\X\\SUB\\DEEP\\\n" + Deleted("THREE.TMP", 3) +
                        Summary(3, 6, 4 * cluster));
  EXPECT_EQ(result.code, 0);
  ExpectGone({"X\\ONE.TMP", "X\\SUB\\TWO.TMP", "X\\SUB\\DEEP\\THREE.TMP"});
  ExpectKept({"X\\OTHER\\KEEP.TXT", "X\\SUB\\KEEP.TXT", "X\\SUB\\DEEP", "TOP.TMP"});
}

TEST_P(ZapfTest, ReadOnlyFileIsRefused) {
  drive.AddFile("A.BAK", std::string(10, 'a'), 0x21);
  drive.AddFile("B.BAK", std::string(20, 'b'));
  RunResult some = Zapf({"*.BAK", "/NOCONFIRM"});
  EXPECT_EQ(some.err, "Can't delete C:\\A.BAK: Permission denied\n");
  ExpectOut(some, kRootHeader + Deleted("B.BAK", 20) + Summary(1, 20, 2 * ClusterBytes()));
  EXPECT_EQ(some.code, 3);
  ExpectKept({"A.BAK"});
  ExpectGone({"B.BAK"});

  RunResult none = Zapf({"*.BAK", "/NOCONFIRM"});
  EXPECT_EQ(none.err, "Can't delete C:\\A.BAK: Permission denied\n");
  ExpectOut(none, kRootHeader + Summary(0, 0, 0));
  EXPECT_EQ(none.code, 4);
  ExpectKept({"A.BAK"});
}

// Hidden and system files are selected only when +H or +S asks for them.
TEST_P(ZapfTest, HiddenAndSystemOnlyWhenRequired) {
  struct Case {
    std::string letters;
    std::vector<std::string> deleted;
  } cases[] = {{"", {"N.BAK"}}, {"+H", {"H.BAK"}}, {"+S", {"S.BAK"}}, {"+HS", {"H.BAK", "S.BAK"}}};
  const std::map<std::string, std::string> attributes = {
      {"H.BAK", "A  H "}, {"N.BAK", "A    "}, {"S.BAK", "A S  "}};
  const std::map<std::string, uint8_t> bits = {{"H.BAK", 0x22}, {"N.BAK", 0x20}, {"S.BAK", 0x24}};
  for (const Case& c : cases) {
    for (const auto& [name, bit] : bits)
      if (!drive.Exists(name)) drive.AddFile(name, "x", bit);
    std::vector<std::string> args = {"*.BAK", "/NOCONFIRM"};
    if (!c.letters.empty()) args.push_back(c.letters);
    RunResult result = Zapf(args);
    std::string lines;
    for (const std::string& name : c.deleted) lines += Deleted(name, 1, attributes.at(name));
    uint64_t files = c.deleted.size();
    ExpectOut(result, kRootHeader + lines + Summary(files, files, (files + 1) * ClusterBytes()));
    EXPECT_EQ(result.code, 0) << c.letters;
    ExpectGone(c.deleted);
    for (const auto& [name, unused] : attributes) {
      bool deleted = std::find(c.deleted.begin(), c.deleted.end(), name) != c.deleted.end();
      if (!deleted) ExpectKept({name});
    }
  }
}

// Each file is rounded up to whole clusters (an empty one takes none), and the directory
// entries of all deleted files together once more.
TEST_P(ZapfTest, ClusterAccounting) {
  const uint64_t cluster = ClusterBytes();
  drive.AddFile("EMPTY.DAT", "");
  drive.AddFile("ONE.DAT", "1");
  drive.AddFile("FULL.DAT", std::string(cluster, 'f'));
  drive.AddFile("OVER.DAT", std::string(cluster + 1, 'o'));
  RunResult sizes = Zapf({"*.DAT", "/NOCONFIRM", "/NOLIST"});
  ExpectOut(sizes, Summary(4, 2 * cluster + 2, (0 + 1 + 1 + 2 + 1) * cluster));
  EXPECT_EQ(sizes.code, 0);

  // One directory entry more than a cluster holds: two clusters for the entries.
  const uint64_t files = cluster / 32 + 1;
  for (uint64_t i = 0; i < files; ++i) drive.AddFile("D\\F" + std::to_string(i) + ".TMP", "");
  RunResult entries = Zapf({"D\\*.TMP", "/NOCONFIRM", "/NOLIST"});
  ExpectOut(entries, Summary(files, 0, 2 * cluster));
  EXPECT_EQ(entries.code, 0);
  EXPECT_EQ(drive.List("D"), std::vector<std::string>{});
  ExpectKept({"D"});
}

// The library's modifiers narrow the selection: dates, sizes and exclusions.
TEST_P(ZapfTest, ModifiersNarrowTheSelection) {
  using testing_support::DosStamp;
  drive.AddFile("OLD.BAK", "old", 0x20, DosStamp(1992, 6, 1, 8, 30));
  drive.AddFile("NEW.BAK", "new", 0x20, DosStamp(1994, 6, 1));
  drive.AddFile("BIG.BAK", std::string(100, 'b'), 0x20, DosStamp(1992, 6, 1));
  drive.AddFile("SKIP.BAK", "skip", 0x20, DosStamp(1992, 6, 1));
  RunResult result =
      Zapf({"*.BAK", "/BEFORE:1-1-93", "/SMALLER:10", "/EXCLUDE:SKIP", "/NOCONFIRM"});
  ExpectOut(result, kRootHeader + "Deleted OLD.BAK                  3  6-01-92   8:30:00 A    \n" +
                        Summary(1, 3, 2 * ClusterBytes()));
  EXPECT_EQ(result.code, 0);
  ExpectGone({"OLD.BAK"});
  ExpectKept({"NEW.BAK", "BIG.BAK", "SKIP.BAK"});
}

TEST_P(ZapfTest, NothingMatchesOrNothingThere) {
  AddTwoBackups();
  RunResult result = Zapf({"*.ZZZ", "/NOCONFIRM"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "ZAPF: No files match C:\\*.ZZZ\n");
  EXPECT_EQ(result.code, 2);

  RunResult missing = Zapf({"NOWHERE\\*.BAK"});
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "ZAPF: Path not found: C:\\NOWHERE\\\n");
  EXPECT_EQ(missing.code, 1);

  RunResult invalid = Zapf({"Z:\\*.BAK"}, "Y\n");
  EXPECT_EQ(invalid.out, "");
  EXPECT_EQ(invalid.err,
            "ZAPF: Invalid drive Z: (neither the drive file nor TESSARY_DRIVES maps it)\n");
  EXPECT_EQ(invalid.code, 4);
  ExpectKept({"A.BAK", "B.BAK", "KEEP.TXT"});
}

// Command-line errors: the message, the usage text, exit code 4, nothing deleted.
TEST_P(ZapfTest, CommandLineErrors) {
  AddTwoBackups();
  drive.AddDirectory("X");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "You must specify a filename: \n"},
      {{"C:\\X\\"}, "You must specify a filename: \n"},
      {{"A.BAK", "B.BAK"}, "Unrecognized modifier: B.BAK\n"},
      {{"*.BAK", "/N"}, "Unrecognized modifier: /N\n"},
      {{"*.BAK", "/NO"}, "Unrecognized modifier: /NO\n"},
      {{"+R", "*.BAK"}, "Invalid attribute specifier \"R\"\n"},
  };
  for (const Case& c : cases) {
    RunResult result = Zapf(c.args, "Y\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.message + kUsage);
    EXPECT_EQ(result.code, 4);
  }
  ExpectKept({"A.BAK", "B.BAK", "KEEP.TXT", "X"});
}

TEST_P(ZapfTest, HelpShowsUsage) {
  for (std::string option : {"/HELP", "/?", "/h"}) {
    RunResult result = Zapf({"*.BAK", option});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kUsage);
    EXPECT_EQ(result.code, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Drives, ZapfTest, ::testing::ValuesIn(testing_support::AllDriveKinds()),
                         KindName);

TEST(ZapfLargeVolume, FreeSpaceBeyond4GiBIsShownInFull) {
  testing_support::TempDir dir;
  std::string image = (dir.path() / "card.img").string();
  RunResult made =
      testing_support::RunProgram(testing_support::ProgramPath("mkfatimg"), {image, "6G"});
  ASSERT_EQ(made.code, 0) << made.err;
  auto old = dir.WriteFile("old", std::string(10000, 'o'));
  ASSERT_EQ(testing_support::RunTool("mcopy", {"-i", image, old.string(), "::/OLD.BAK"},
                                     testing_support::MtoolsEnvironment())
                .code,
            0);
  RunResult result = testing_support::RunProgram(testing_support::ProgramPath("zapf"),
                                                 {"C:\\*.BAK", "/NOCONFIRM", "/NOLIST"},
                                                 {{"TESSARY_DRIVES", "C=" + image}});
  EXPECT_EQ(result.code, 0) << result.err;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(result.out, match, std::regex("([0-9,]+) bytes free")))
      << result.out;
  uint64_t shown = std::stoull(std::regex_replace(match[1].str(), std::regex(","), ""));
  RunResult listed =
      testing_support::RunTool("mdir", {"-i", image, "::"}, testing_support::MtoolsEnvironment());
  ASSERT_TRUE(std::regex_search(listed.out, match, std::regex("([0-9 ]+) bytes free")))
      << listed.out;
  EXPECT_EQ(shown, std::stoull(std::regex_replace(match[1].str(), std::regex(" "), "")));
  EXPECT_GT(shown, uint64_t{5} << 30);
  EXPECT_EQ(testing_support::FsckProblems(image), std::nullopt);
}

class ZapfDamagedImageTest : public ZapfTest {};

// C:\\DOCS holds F01 .. F15.BAK; the first cluster of its chain (the dot entries and F01 .. F14)
// links to a free cluster, so F15 cannot be reached; then the first cluster itself is free.
// After each run the link is mended and the image checked.
TEST_P(ZapfDamagedImageTest, ADamagedDirectoryIsReportedAfterWhatCouldBeDeleted) {
  std::string deleted;
  for (int i = 1; i <= 15; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.BAK", i);
    drive.AddFile(std::string("DOCS\\") + name, "");
    if (i <= 14) deleted += Deleted(name, 0);
  }
  drive.AddFile("Z\\Y.BAK", "y");
  std::vector<uint32_t> chain = drive.Clusters("DOCS");
  ASSERT_EQ(chain.size(), 2u);
  drive.SetFatEntry(chain[0], 2000);  // a free cluster of the floppy
  RunResult result = Zapf({"C:\\...*.BAK", "/NOCONFIRM"});
  ExpectOut(result, "\nC:\\DOCS\\\n" + deleted + "\nC:\\Z\\\n" + Deleted("Y.BAK", 1) +
                        Summary(15, 1, 2 * ClusterBytes()));
  EXPECT_EQ(result.err, "Error reading directory C:\\DOCS: General failure\n");
  EXPECT_EQ(result.code, 3);
  drive.SetFatEntry(chain[0], chain[1]);
  ExpectKept({"DOCS\\F15.BAK", "Z"});
  ExpectGone({"DOCS\\F01.BAK", "DOCS\\F14.BAK", "Z\\Y.BAK"});

  drive.SetFatEntry(chain[0], 0);
  result = Zapf({"C:\\DOCS\\*.*", "/NOCONFIRM"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(
      result.err,
      "Error reading directory C:\\DOCS: General failure\nZAPF: No files match C:\\DOCS\\*.*\n");
  EXPECT_EQ(result.code, 4);
  drive.SetFatEntry(chain[0], chain[1]);
  ExpectKept({"DOCS\\F15.BAK"});
}

INSTANTIATE_TEST_SUITE_P(Floppy, ZapfDamagedImageTest,
                         ::testing::Values(testing_support::DriveKind::kFat12), KindName);

// The file asked about is the file deleted: one that another program puts in its place while
// the question waits is left alone, and the run says so. The shell answers once the question
// is out.
TEST(ZapfPrompt, AFileReplacedWhileTheQuestionWaitsIsLeftAlone) {
  testing_support::TempDir dir;
  dir.WriteFile("root/a.txt", "asked");
  dir.WriteFile("newer.txt", "newer");
  const std::string script = R"(cd "$1" && mkfifo answers && exec 3<>answers
TESSARY_DRIVES="C=$PWD/root" "$2" 'C:\A.TXT' /PROMPT <answers >out 2>err &
until grep -q 'N\] ' out 2>/dev/null; do sleep 0.02; done
mv newer.txt root/a.txt && echo Y >&3
wait $!
echo "exit $?" >>err)";
  RunResult run = testing_support::RunTool(
      "sh", {"-c", script, "sh", dir.path().string(), testing_support::ProgramPath("zapf")});
  ASSERT_EQ(run.code, 0) << run.err;
  std::string out = testing_support::ReadHostFile(dir.path() / "out");
  EXPECT_TRUE(
      out.starts_with(kAnswerKey + "\nC:\\\nDelete C:\\A.TXT ? [N] Deleted 0 files,  0 (0) bytes."))
      << out;
  EXPECT_EQ(
      testing_support::ReadHostFile(dir.path() / "err"),
      "Can't delete C:\\A.TXT: another entry took its place while the question waited\nexit 4\n");
  EXPECT_EQ(testing_support::ReadHostFile(dir.path() / "root/a.txt"), "newer");
}

}  // namespace
}  // namespace removal_testing
