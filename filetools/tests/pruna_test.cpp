// PRUNA end to end: the built program on host and image drives, whole outputs and exit codes,
// and every directory outside the selection still there afterwards.

#include <filesystem>
#include <map>

#include "filetools/tests/removal_fixture.h"

namespace removal_testing {
namespace {

const std::string kUsage = Usage("PRUNA path\\...file.ext");
const std::string kAnswerKey = "Answer <ENTER>, N(o), Y(es), Q(uit), or A(ll)\n";

/// "Removed " and the listing line of a directory with the drive's default stamp.
std::string Removed(const std::string& name) {
  return "Removed " + name + "\\" + std::string(13 - name.size(), ' ') +
         "    <DIR>     1-11-93  12:00:00      \n";
}

std::string GroupQuestion(const std::string& spec) {
  return "Remove directories " + spec + " (No, Yes, Individually confirm) ? ";
}

class PrunaTest : public RemovalTest {
 protected:
  RunResult Pruna(const std::vector<std::string>& args, const std::string& input = "") const {
    return Run("pruna", args, input);
  }
};

// Everything below a directory goes before the directory; a header names the directory whose
// entries follow, written only when one of them is listed.
TEST_P(PrunaTest, EmptyTreeRemovedDeepestFirst) {
  drive.AddDirectory("TMP\\A\\B");
  drive.AddFile("TMP\\KEEP.TXT", "keep");
  RunResult chain = Pruna({"C:\\TMP\\...*"}, "Y\n");
  EXPECT_EQ(chain.out, GroupQuestion("C:\\TMP\\...*") + "\nC:\\TMP\\A\\\n" + Removed("B") +
                           Removed("A") + "Removed 2 directories.\n");
  EXPECT_EQ(chain.err, "");
  EXPECT_EQ(chain.code, 0);
  ExpectGone({"TMP\\A"});
  ExpectKept({"TMP", "TMP\\KEEP.TXT"});

  // Back in TMP after D, whose only entries are its dot entries, the header names TMP.
  drive.AddDirectory("TMP\\A\\B");
  drive.AddDirectory("TMP\\A\\C");
  drive.AddDirectory("TMP\\D");
  RunResult tree = Pruna({"TMP\\...*", "/NOCONFIRM"});
  EXPECT_EQ(tree.out, "\nC:\\TMP\\A\\\n" + Removed("B") + Removed("C") + "\nC:\\TMP\\\n" +
                          Removed("A") + Removed("D") + "Removed 4 directories.\n");
  EXPECT_EQ(tree.code, 0);
  EXPECT_EQ(drive.List("TMP"), std::vector<std::string>{"KEEP.TXT"});
}

// The current directory is known by what it is, not by its name: removing it through a link
// to its parent is refused as removing it by its own name is.
TEST(PrunaLinkTest, TheCurrentDirectoryUnderAnotherNameIsNotRemoved) {
  TestDrive drive(DriveKind::kHost);
  drive.AddDirectory("WORK\\HERE");
  std::filesystem::create_directory_symlink("work",
                                            std::filesystem::path(drive.HostPath()) / "alias");
  std::map<std::string, std::string> env = drive.Environment();
  env["TESSARY_CURRENT"] = "C:\\WORK\\HERE";
  for (std::string parent : {"C:\\ALIAS\\", "C:\\WORK\\"}) {
    std::string spec = parent + "HERE";
    RunResult result =
        testing_support::RunProgram(testing_support::ProgramPath("pruna"), {spec}, env);
    EXPECT_EQ(result.err, "Can't remove " + spec + ": Attempt to remove the current directory\n");
    EXPECT_EQ(result.out, "\n" + parent + "\nRemoved 0 directories.\n");
    EXPECT_EQ(result.code, 4);
    EXPECT_TRUE(drive.Exists("WORK\\HERE"));
  }
}

TEST_P(PrunaTest, NonEmptyDirectoryIsRefused) {
  drive.AddDirectory("TMP\\EMPTY");
  drive.AddFile("TMP\\FULL\\X.TXT", "x");
  RunResult some = Pruna({"C:\\TMP\\*", "/NOCONFIRM"});
  EXPECT_EQ(some.err, "Can't remove C:\\TMP\\FULL: Directory not empty\n");
  EXPECT_EQ(some.out, "\nC:\\TMP\\\n" + Removed("EMPTY") + "Removed 1 directories.\n");
  EXPECT_EQ(some.code, 3);
  ExpectGone({"TMP\\EMPTY"});
  ExpectKept({"TMP\\FULL\\X.TXT"});

  RunResult none = Pruna({"C:\\TMP\\*", "/NOCONFIRM"});
  EXPECT_EQ(none.err, "Can't remove C:\\TMP\\FULL: Directory not empty\n");
  EXPECT_EQ(none.out, "\nC:\\TMP\\\nRemoved 0 directories.\n");
  EXPECT_EQ(none.code, 4);
  ExpectKept({"TMP\\FULL\\X.TXT"});
}

TEST_P(PrunaTest, GroupQuestionNotAnsweredYesRemovesNothing) {
  drive.AddDirectory("TMP\\A");
  for (std::string input : {"N\n", "\n", ""}) {
    RunResult result = Pruna({"TMP\\*"}, input);
    EXPECT_EQ(result.out, GroupQuestion("C:\\TMP\\*") + (input.empty() ? "\n" : ""));
    EXPECT_EQ(result.code, 1);
    ExpectKept({"TMP\\A"});
  }
}

// A plain name is removed at once; files, hidden and system directories are never selected.
TEST_P(PrunaTest, PlainNameAndWhatIsNeverSelected) {
  drive.AddDirectory("SUB");
  drive.AddDirectory("TMP\\HIDDEN", 0x02);
  drive.AddDirectory("TMP\\SYSTEM", 0x04);
  drive.AddDirectory("TMP\\PLAIN");
  drive.AddFile("TMP\\FILE", "f");
  RunResult plain = Pruna({"sub"});
  EXPECT_EQ(plain.out, "\nC:\\\n" + Removed("SUB") + "Removed 1 directories.\n");
  EXPECT_EQ(plain.code, 0);
  ExpectGone({"SUB"});

  RunResult wild = Pruna({"TMP\\*", "/NOCONFIRM"});
  EXPECT_EQ(wild.out, "\nC:\\TMP\\\n" + Removed("PLAIN") + "Removed 1 directories.\n");
  EXPECT_EQ(wild.err, "");
  EXPECT_EQ(wild.code, 0);
  ExpectKept({"TMP\\HIDDEN", "TMP\\SYSTEM", "TMP\\FILE"});
}

TEST_P(PrunaTest, PromptWithAllTakesTheRest) {
  for (std::string name : {"A", "B", "C"}) drive.AddDirectory("TMP\\" + name);
  RunResult result = Pruna({"TMP\\*", "/P"}, "N\nA\n");
  EXPECT_EQ(result.out, kAnswerKey + "\nC:\\TMP\\\n" + "Remove directory C:\\TMP\\A\\ ? [N] " +
                            "Remove directory C:\\TMP\\B\\ ? [N] " + Removed("B") + Removed("C") +
                            "Removed 2 directories.\n");
  EXPECT_EQ(result.code, 0);
  ExpectGone({"TMP\\B", "TMP\\C"});
  ExpectKept({"TMP\\A"});
}

// The dot entries of EMPTY are neither counted nor removed.
TEST_P(PrunaTest, NothingBelowMatches) {
  drive.AddDirectory("EMPTY");
  RunResult result = Pruna({"EMPTY\\...*"}, "Y\n");
  EXPECT_EQ(result.out, GroupQuestion("C:\\EMPTY\\...*"));
  EXPECT_EQ(result.err, "PRUNA: No directories match C:\\EMPTY\\...*\n");
  EXPECT_EQ(result.code, 2);
  ExpectKept({"EMPTY"});
}

TEST_P(PrunaTest, CommandLineErrors) {
  drive.AddDirectory("TMP\\A", 0x02);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"+H", "TMP\\*"}, "Conflicting attribute specifiers.\n"},
      {{"TMP\\*", "OTHER"}, "Unrecognized modifier: OTHER\n"},
      {{"TMP\\"}, "You must specify a filename: \n"},
  };
  for (const Case& c : cases) {
    RunResult result = Pruna(c.args, "Y\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.message + kUsage);
    EXPECT_EQ(result.code, 4);
  }
  ExpectKept({"TMP\\A"});
}

INSTANTIATE_TEST_SUITE_P(Drives, PrunaTest, ::testing::ValuesIn(testing_support::AllDriveKinds()),
                         KindName);

class PrunaDamagedImageTest : public PrunaTest {};

// C:\\TMP holds the empty directories D01 .. D15; the first cluster of its chain (the dot
// entries and D01 .. D14) links to a free cluster, so D15 cannot be reached; then the first
// cluster itself is free. After each run the link is mended and the image checked.
TEST_P(PrunaDamagedImageTest, ADamagedDirectoryIsReportedAfterWhatCouldBeRemoved) {
  std::string removed;
  for (int i = 1; i <= 15; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "D%02d", i);
    drive.AddDirectory(std::string("TMP\\") + name);
    if (i <= 14) removed += Removed(name);
  }
  std::vector<uint32_t> chain = drive.Clusters("TMP");
  ASSERT_EQ(chain.size(), 2u);
  drive.SetFatEntry(chain[0], 2000);  // a free cluster of the floppy
  RunResult result = Pruna({"C:\\TMP\\*", "/NOCONFIRM"});
  EXPECT_EQ(result.out, "\nC:\\TMP\\\n" + removed + "Removed 14 directories.\n");
  EXPECT_EQ(result.err, "Error reading directory C:\\TMP: General failure\n");
  EXPECT_EQ(result.code, 3);
  drive.SetFatEntry(chain[0], chain[1]);
  ExpectKept({"TMP\\D15"});
  ExpectGone({"TMP\\D01", "TMP\\D14"});

  drive.SetFatEntry(chain[0], 0);
  result = Pruna({"C:\\TMP\\*", "/NOCONFIRM"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(
      result.err,
      "Error reading directory C:\\TMP: General failure\nPRUNA: No directories match C:\\TMP\\*\n");
  EXPECT_EQ(result.code, 4);
  drive.SetFatEntry(chain[0], chain[1]);
  ExpectKept({"TMP\\D15"});
}

INSTANTIATE_TEST_SUITE_P(Floppy, PrunaDamagedImageTest,
                         ::testing::Values(testing_support::DriveKind::kFat12), KindName);

// The directory asked about is the one removed: one that another program puts in its place
// while the question waits is left alone. The shell answers once the question is out.
TEST(PrunaPrompt, ADirectoryReplacedWhileTheQuestionWaitsIsLeftAlone) {
  testing_support::TempDir dir;
  dir.MakeDir("root/a");
  dir.MakeDir("newer");
  const std::string script = R"(cd "$1" && mkfifo answers && exec 3<>answers
TESSARY_DRIVES="C=$PWD/root" "$2" 'C:\A' /PROMPT <answers >out 2>err &
until grep -q 'N\] ' out 2>/dev/null; do sleep 0.02; done
rmdir root/a && mv newer root/a && echo Y >&3
wait $!
echo "exit $?" >>err)";
  RunResult run = testing_support::RunTool(
      "sh", {"-c", script, "sh", dir.path().string(), testing_support::ProgramPath("pruna")});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(testing_support::ReadHostFile(dir.path() / "err"),
            "Can't remove C:\\A: another entry took its place while the question waited\nexit 4\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "root/a"));
}

}  // namespace
}  // namespace removal_testing
