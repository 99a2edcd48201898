// The installer's flow end to end: the questions and their repeat rules, the boot drive, the
// confirmation, and every way the installation fails, with the state of AUTOEXEC.BAT after it.

#include "install/installer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "install/tests/install_fixture.h"

namespace install_test {
namespace {

// The text ends in one PATH line without the installer's directory, so a run has exactly one line
// to change and the first line shows that other lines are copied unchanged.
const std::string kAutoexec = "@ECHO OFF\r\nPATH C:\\DOS\r\n";
// The installer's directory goes in front of the old entries, with a semicolon between: "PATH
// C:\DOS" becomes "PATH C:\TOOLS;C:\DOS".
const std::string kUpdated = "@ECHO OFF\r\nPATH C:\\TOOLS;C:\\DOS\r\n";
const std::string kTemplate = "@ECHO OFF\r\nCD %CVPATH%\r\n";

/// C: with AUTOEXEC.BAT and a template beside the installer.
class InstallerFlow : public ::testing::Test {
 protected:
  // The member installation is built before this body runs, so C:\TOOLS and the installer's copy
  // already exist when the template is put beside them.
  InstallerFlow() {
    installation.c.AddFile("AUTOEXEC.BAT", kAutoexec);
    installation.c.AddFile("TOOLS\\RUN.GBA", kTemplate);
  }
  /// True when nothing was written: no batch file, AUTOEXEC.BAT as it was, no backup.
  void ExpectNothingWritten() const {
    // Looks at C: alone; a test whose boot drive is D: has to check that drive itself. AUTOEXEC.CV
    // is the scratch file that takes the new text, so it must not be left behind either.
    EXPECT_FALSE(installation.c.Exists("TOOLS\\RUN.BAT"));
    EXPECT_EQ(installation.c.ReadFile("AUTOEXEC.BAT"), kAutoexec);
    EXPECT_FALSE(installation.c.Exists("AUTOEXEC.BAK"));
    EXPECT_FALSE(installation.c.Exists("AUTOEXEC.CV"));
  }

  // One drive serves the whole test: files left by one Run are still there for the next.
  Installation installation;
};

TEST_F(InstallerFlow, QuestionsRepeatUntilYOrN) {
  // "x", the empty line and "maybe" are refused, and "yes" counts by its first letter, which makes
  // four update questions. The next empty line picks C:, "?" repeats the confirmation once, and
  // "Y" accepts it.
  RunResult result = installation.Run("x\n\nmaybe\nyes\n\n?\nY\n");
  // The answers come from a pipe and are not echoed, so the questions follow one another without
  // line ends.
  EXPECT_EQ(result.err, kAskUpdate + kAskUpdate + kAskUpdate + kAskUpdate + kAskDrive +
                            Confirm("C:\\TOOLS", "C:\\AUTOEXEC.BAT") +
                            Confirm("C:\\TOOLS", "C:\\AUTOEXEC.BAT") + UpdatedReport());
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(installation.c.ReadFile("AUTOEXEC.BAT"), kUpdated);
  EXPECT_EQ(installation.c.ReadFile("AUTOEXEC.BAK"), kAutoexec);
  EXPECT_EQ(installation.c.ReadFile("TOOLS\\RUN.BAT"), "@ECHO OFF\r\nCD C:\\TOOLS\r\n");
  // Questions and reports go to standard error, which leaves standard output empty.
  EXPECT_EQ(result.out, "");
}

TEST_F(InstallerFlow, WithoutUpdateAutoexecIsLeftAlone) {
  // Lower-case letters count too. With "n" the drive question is skipped, so the second answer
  // goes straight to the confirmation, which names no AUTOEXEC.BAT.
  RunResult result = installation.Run("n\ny\n");
  EXPECT_EQ(result.err, kAskUpdate + Confirm("C:\\TOOLS") + kInstalled + kSetPath);
  EXPECT_EQ(result.code, 0);
  // Templates are expanded whether or not AUTOEXEC.BAT is to be updated.
  EXPECT_EQ(installation.c.ReadFile("TOOLS\\RUN.BAT"), "@ECHO OFF\r\nCD C:\\TOOLS\r\n");
  EXPECT_EQ(installation.c.ReadFile("AUTOEXEC.BAT"), kAutoexec);
  EXPECT_FALSE(installation.c.Exists("AUTOEXEC.BAK"));
}

TEST_F(InstallerFlow, ALongAnswerDoesNotAnswerTheNextQuestion) {
  TestDrive& d = installation.AddDriveD(DriveKind::kHost);
  d.AddFile("AUTOEXEC.BAT", "PATH D:\\DOS\r\n");
  // The answer is 305 characters before its line end. If the unread rest spilled over, a run of
  // "n" would answer the drive question; instead the first letter decides and the rest of the line
  // is dropped.
  std::string longAnswer = "yes, " + std::string(300, 'n') + "\n";
  // A lone lower-case "d" is accepted as D:, so a single letter needs neither the colon nor upper
  // case.
  RunResult result = installation.Run(longAnswer + "d\n" + longAnswer);
  EXPECT_EQ(result.err, UpdateQuestions("C:\\TOOLS", "D:\\AUTOEXEC.BAT") +
                            UpdatedReport("C:\\TOOLS", "D:\\AUTOEXEC.BAT", "D:\\AUTOEXEC.BAK"));
  EXPECT_EQ(d.ReadFile("AUTOEXEC.BAT"), "PATH C:\\TOOLS;D:\\DOS\r\n");
}

TEST_F(InstallerFlow, BootDriveMustBeAConfiguredLetterAndColon) {
  installation.AddDriveD(DriveKind::kHost);
  // Each pair is an answer and its form in the message. A one-character answer is put in upper
  // case and given a colon, so "q" shows as "Q:" and ":" as "::"; longer ones such as "dd" get no
  // colon. "D:\" fails although D: is configured, because of the extra backslash.
  const std::pair<const char*, const char*> answers[] = {
      {"D:\\", "D:\\"}, {"q", "Q:"}, {"dd", "DD"}, {"1", "1:"}, {":", "::"}};
  for (auto [answer, shown] : answers) {
    RunResult result = installation.Run("Y\n" + std::string(answer) + "\n");
    // The run stops right at the bad drive: the confirmation is not asked and the "not installed"
    // line is not printed.
    EXPECT_EQ(result.err, kAskUpdate + kAskDrive + "\"" + shown + "\" is not a valid drive.\n");
    EXPECT_EQ(result.code, 4) << answer;
  }
  // One check after the loop covers the five runs, since they share the same drive C:.
  ExpectNothingWritten();
}

TEST_F(InstallerFlow, NAtTheConfirmationAborts) {
  // The first letter decides here as well, so "not now" is an N. A refusal by the user exits with
  // 2, while failures exit with 4.
  RunResult result = installation.Run("Y\n\nnot now\n");
  EXPECT_EQ(result.err, UpdateQuestions() + kAborted);
  EXPECT_EQ(result.code, 2);
  ExpectNothingWritten();
}

TEST_F(InstallerFlow, EndOfInputAnswersNo) {
  // With no input the update question counts as N, so the drive question is skipped and the
  // confirmation, also unanswered, aborts. Each question cut off by the end of input is closed
  // with a line end.
  RunResult result = installation.Run("");
  EXPECT_EQ(result.err, kAskUpdate + "\n" + Confirm("C:\\TOOLS") + "\n" + kAborted);
  EXPECT_EQ(result.code, 2);

  // The end of input at the drive question acts like <Enter>: the confirmation that follows names
  // C:\AUTOEXEC.BAT.
  result = installation.Run("Y\n");
  EXPECT_EQ(result.err, kAskUpdate + kAskDrive + "\n" + Confirm("C:\\TOOLS", "C:\\AUTOEXEC.BAT") +
                            "\n" + kAborted);
  EXPECT_EQ(result.code, 2);

  // The third "x" has no line end but still counts as an answer, so a fourth question is asked
  // before the end of input is met.
  result = installation.Run("x\nx\nx");
  EXPECT_EQ(result.err, kAskUpdate + kAskUpdate + kAskUpdate + kAskUpdate + "\n" +
                            Confirm("C:\\TOOLS") + "\n" + kAborted);
  EXPECT_EQ(result.code, 2);
  ExpectNothingWritten();
}

TEST_F(InstallerFlow, DosBefore30IsRefused) {
  // The version is tested before the first question, so the prepared answers stay unread and the
  // message is the whole output.
  RunResult result = installation.Run(kUpdateOnC, {{"TESSARY_DOS_VERSION", "2.11"}});
  EXPECT_EQ(result.err, "You must have DOS 3.0 or higher to install Tessary\n");
  EXPECT_EQ(result.code, 4);
  ExpectNothingWritten();
}

TEST(InstallerDirectory, AProgramOnNoDriveIsRefused) {
  TestDrive c(DriveKind::kHost, 'C');
  // The program is run from where it was built, outside the host directory of C:, so its own
  // directory has no DOS path.
  std::string program = testing_support::ProgramPath("tessary-install");
  RunResult result = testing_support::RunProgram(program, {}, c.Environment(), kUpdateOnC);
  // The message shows the resolved host path, so symbolic links must be resolved here too before
  // comparing.
  std::string directory = std::filesystem::canonical(program).parent_path().string();
  EXPECT_EQ(result.err, "The installer's directory " + directory + " is on no drive.\n");
  EXPECT_EQ(result.code, 4);
}

// A directory with a national name: the questions show it in UTF-8, while AUTOEXEC.BAT and
// the batch files get it in the code page, as DOS reads them.
TEST(InstallerDirectory, ANationalNameGoesIntoTheBatchFilesInTheCodePage) {
  // A plain host directory is mapped to C: by hand, which lets the test create and read the files
  // under their UTF-8 host names.
  testing_support::TempDir c;
  c.WriteFile("autoexec.bat", kAutoexec);
  c.WriteFile("k\u00fcche/run.gba", kTemplate);
  std::filesystem::path program = c.path() / "k\u00fcche/tessary-install";
  std::filesystem::copy_file(testing_support::ProgramPath("tessary-install"), program);
  RunResult result = testing_support::RunProgram(
      program.string(), {}, {{"TESSARY_DRIVES", "C=" + c.path().string()}}, kUpdateOnC);
  EXPECT_EQ(result.err, UpdateQuestions("C:\\K\u00dcCHE") + UpdatedReport("C:\\K\u00dcCHE"));
  EXPECT_EQ(result.code, 0);
  // The letter is the single byte 0x9A in the code page. The literal is split after it because the
  // "C" of "CHE" is a hexadecimal digit and would be taken into the escape.
  EXPECT_EQ(testing_support::ReadHostFile(c.path() / "autoexec.bat"),
            "@ECHO OFF\r\nPATH C:\\K\x9a"
            "CHE;C:\\DOS\r\n");
  EXPECT_EQ(testing_support::ReadHostFile(c.path() / "k\u00fcche/run.bat"),
            "@ECHO OFF\r\nCD C:\\K\x9a"
            "CHE\r\n");
}

TEST_F(InstallerFlow, MissingAutoexecFailsAfterTheTemplates) {
  // Names are in lower case on the host side of the drive, hence "autoexec.bat" here.
  std::filesystem::remove(std::filesystem::path(installation.c.HostPath()) / "autoexec.bat");
  RunResult result = installation.Run(kUpdateOnC);
  // The missing file is noticed when it is opened for the update, not when the drive is chosen, so
  // the questions are all asked first.
  EXPECT_EQ(result.err, UpdateQuestions() +
                            "Can't open C:\\AUTOEXEC.BAT: No such file or directory\n" +
                            kNotInstalled);
  EXPECT_EQ(result.code, 4);
  EXPECT_FALSE(installation.c.Exists("AUTOEXEC.CV"));
}

TEST_F(InstallerFlow, ReadOnlyScratchFileFails) {
  // 0x21 is the DOS read-only attribute (0x01) together with the archive attribute (0x20).
  installation.c.AddFile("AUTOEXEC.CV", "left over\r\n", 0x21);
  RunResult result = installation.Run(kUpdateOnC);
  EXPECT_EQ(result.err, UpdateQuestions() + "Can't create C:\\AUTOEXEC.CV: Permission denied\n" +
                            kNotInstalled);
  EXPECT_EQ(result.code, 4);
  EXPECT_EQ(installation.c.ReadFile("AUTOEXEC.BAT"), kAutoexec);
  EXPECT_EQ(installation.c.ReadFile("AUTOEXEC.CV"), "left over\r\n");
}

TEST_F(InstallerFlow, BackupThatCannotBeReplacedKeepsAutoexec) {
  installation.c.AddFile("AUTOEXEC.BAK", "read-only backup\r\n", 0x21);
  RunResult result = installation.Run(kUpdateOnC);
  // This message has no line end of its own; the bell that opens the next text follows it
  // directly.
  EXPECT_EQ(result.err, UpdateQuestions() + "Error creating backup AUTOEXEC.BAK" + kNotInstalled);
  EXPECT_EQ(result.code, 4);
  EXPECT_EQ(installation.c.ReadFile("AUTOEXEC.BAT"), kAutoexec);
  EXPECT_EQ(installation.c.ReadFile("AUTOEXEC.BAK"), "read-only backup\r\n");
  // The new text is complete before the backup is attempted, and it stays in the scratch file when
  // the backup fails.
  EXPECT_EQ(installation.c.ReadFile("AUTOEXEC.CV"), kUpdated);
}

TEST_F(InstallerFlow, PathCommandGrowingPast255CharactersFails) {
  // "PATH " and 245 letters make 250 characters. Inserting "C:\TOOLS;" adds 9, which gives 259 and
  // passes the limit of 255.
  std::string longPath = "PATH " + std::string(245, 'p') + "\r\n";
  installation.c.AddFile("AUTOEXEC.BAT", "@ECHO OFF\r\n" + longPath);
  RunResult result = installation.Run(kUpdateOnC);
  EXPECT_EQ(result.err, UpdateQuestions() +
                            "Line 2 of C:\\AUTOEXEC.BAT would be longer than 255 characters\n" +
                            kNotInstalled);
  EXPECT_EQ(result.code, 4);
  EXPECT_EQ(installation.c.ReadFile("AUTOEXEC.BAT"), "@ECHO OFF\r\n" + longPath);
  // The length is checked while the scratch file is being written, before the backup step, so the
  // old file keeps its name and the partial scratch file is deleted.
  EXPECT_FALSE(installation.c.Exists("AUTOEXEC.BAK"));
  EXPECT_FALSE(installation.c.Exists("AUTOEXEC.CV"));
}

/// Free bytes of an image drive, as mdir reports them.
uint64_t FreeBytes(const TestDrive& drive) {
  RunResult listing = testing_support::RunTool("mdir", {"-i", drive.HostPath(), "::/"},
                                               testing_support::MtoolsEnvironment());
  std::string text = listing.out;
  // Searching from the end finds the total in the closing line of the listing; "1 457 664 bytes
  // free" then yields 1457664.
  size_t end = text.rfind(" bytes free");
  size_t start = text.rfind('\n', end) + 1;  // the number is grouped with blanks
  std::string digits;
  for (char ch : text.substr(start, end - start))
    if (std::isdigit(static_cast<unsigned char>(ch))) digits += ch;
  return std::stoull(digits);
}

TEST_F(InstallerFlow, FullBootDriveLeavesAutoexecAlone) {
  TestDrive& d = installation.AddDriveD(DriveKind::kFat12);
  d.AddFile("AUTOEXEC.BAT", kAutoexec);
  // The file is as large as the free space, so no cluster is left for data. An entry in the root
  // directory can still be made, which is why the expected failure is a write and not a create.
  d.AddFile("FILL.DAT", std::string(FreeBytes(d), 'f'));
  ASSERT_EQ(FreeBytes(d), 0u);
  RunResult result = installation.Run("Y\nD:\nY\n");
  EXPECT_EQ(result.err, UpdateQuestions("C:\\TOOLS", "D:\\AUTOEXEC.BAT") +
                            "Error writing D:\\AUTOEXEC.CV: No space left on device\n" +
                            kNotInstalled);
  EXPECT_EQ(result.code, 4);
  EXPECT_EQ(d.ReadFile("AUTOEXEC.BAT"), kAutoexec);
  EXPECT_FALSE(d.Exists("AUTOEXEC.CV"));
  EXPECT_FALSE(d.Exists("AUTOEXEC.BAK"));
  // Deleting the scratch file after the failed write must leave a consistent file system in the
  // image.
  EXPECT_EQ(d.Problems(), std::nullopt);
}

#ifdef TESSARY_FAULT_HOOKS
// A constant, rather than conditional compilation around the tests, keeps their code compiled in
// both kinds of build; without the hooks they are skipped at run time.
constexpr bool kFaultHooks = true;
#else
constexpr bool kFaultHooks = false;
#endif

TEST_F(InstallerFlow, ReadErrorsDeleteWhatWasBeingWritten) {
  if (!kFaultHooks) GTEST_SKIP() << "built without the test-only fault hooks";
  // The number picks the read that fails; the first one is of the template, before AUTOEXEC.BAT is
  // touched.
  RunResult result = installation.Run(kUpdateOnC, {{"TESSARY_FAULT", "read:1"}});
  EXPECT_EQ(result.err,
            UpdateQuestions() + "Error reading C:\\TOOLS\\RUN.GBA: Read fault\n" + kNotInstalled);
  EXPECT_EQ(result.code, 4);
  ExpectNothingWritten();

  // The template takes two reads: its text and the end of the file.
  result = installation.Run(kUpdateOnC, {{"TESSARY_FAULT", "read:3"}});
  EXPECT_EQ(result.err,
            UpdateQuestions() + "Error reading C:\\AUTOEXEC.BAT: Read fault\n" + kNotInstalled);
  EXPECT_EQ(result.code, 4);
  // ExpectNothingWritten does not fit here: the template has been read to its end by now, so
  // RUN.BAT may exist.
  EXPECT_EQ(installation.c.ReadFile("AUTOEXEC.BAT"), kAutoexec);
  EXPECT_FALSE(installation.c.Exists("AUTOEXEC.CV"));
  EXPECT_FALSE(installation.c.Exists("AUTOEXEC.BAK"));
}

// A boot drive that stops taking writes at any point of the update (as when the machine goes
// off) never loses the old AUTOEXEC.BAT; when the last write, the final rename, fails, the old
// text is in AUTOEXEC.BAK and the new one in AUTOEXEC.CV.
TEST(InterruptedUpdate, EveryFailedDiskWriteKeepsTheOldAutoexec) {
  if (!kFaultHooks) GTEST_SKIP() << "built without the test-only fault hooks";
  const std::string answers = "Y\nD\nY\n";
  const std::string questions = UpdateQuestions("C:\\TOOLS", "D:\\AUTOEXEC.BAT");
  int failedWrite = 1;
  // Lets write 1 fail, then write 2, and so on, until a run succeeds because it makes fewer writes
  // than the number given.
  for (;; ++failedWrite) {
    ASSERT_LT(failedWrite, 50) << "the update never finished";
    // Each round needs fresh drives, since a failed run may leave renamed or scratch files. D: is
    // an image, while C: is a host directory.
    Installation installation;
    TestDrive& d = installation.AddDriveD(DriveKind::kFat12);
    d.AddFile("AUTOEXEC.BAT", kAutoexec);
    RunResult result = installation.Run(
        answers, {{"TESSARY_FAULT", "image-write:" + std::to_string(failedWrite)}});
    if (result.code == 0) break;
    EXPECT_EQ(result.code, 4) << failedWrite;
    EXPECT_TRUE(result.err.ends_with(kNotInstalled)) << result.err;
    // Between the two renames the old text exists under the backup name alone, so either name will
    // do.
    bool kept = (d.Exists("AUTOEXEC.BAT") && d.ReadFile("AUTOEXEC.BAT") == kAutoexec) ||
                (d.Exists("AUTOEXEC.BAK") && d.ReadFile("AUTOEXEC.BAK") == kAutoexec);
    EXPECT_TRUE(kept) << "write " << failedWrite << ": " << result.err;
  }
  // At least one run must have failed, or the loop has proved nothing and there is no last write
  // to repeat below.
  ASSERT_GT(failedWrite, 1);

  Installation installation;
  TestDrive& d = installation.AddDriveD(DriveKind::kFat12);
  d.AddFile("AUTOEXEC.BAT", kAutoexec);
  // The loop ended one past the last write: if run 8 was the first to succeed, write 7 is the
  // final one.
  RunResult result = installation.Run(
      answers, {{"TESSARY_FAULT", "image-write:" + std::to_string(failedWrite - 1)}});
  EXPECT_EQ(result.err, questions + "Error updating AUTOEXEC.BAT" + kNotInstalled);
  // The old file has already been renamed to the backup, and the rename that should bring in the
  // new one is what failed.
  EXPECT_FALSE(d.Exists("AUTOEXEC.BAT"));
  EXPECT_EQ(d.ReadFile("AUTOEXEC.BAK"), kAutoexec);
  EXPECT_EQ(d.ReadFile("AUTOEXEC.CV"), "@ECHO OFF\r\nPATH C:\\TOOLS;C:\\DOS\r\n");
}

}  // namespace
}  // namespace install_test
