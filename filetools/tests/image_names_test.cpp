// Names that other systems leave on an image, as every tool sees and reaches them: an 8.3 name
// stored with lower-case bytes is ABC.TXT; beside an ABC.TXT of its own it is shown apart, as
// ABC~1.TXT, and each tool acts on exactly the entry it listed. Images made by mtools and then
// changed byte by byte as the other system wrote them; fsck.fat finds them clean.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/expect_run.h"
#include "testing/program_run.h"
#include "testing/test_drive.h"

namespace {

using testing_support::DriveKind;
using testing_support::ExpectRun;
using testing_support::RunResult;
using testing_support::TestDrive;

class ImageNamesTest : public testing::Test {
 protected:
  // A:\ holds ABC.TXT ("one") and `abc     txt` ("two"); `subdir` holds INNER.TXT.
  void SetUp() override {
    drive.AddFile("ABC.TXT", "one");
    drive.AddFile("ABD.TXT", "two");
    drive.AddFile("SUBDIR\\INNER.TXT", "inner");
    drive.PatchImage("ABD     TXT", "abc     txt");
    drive.PatchImage("SUBDIR     ", "subdir     ");
    ASSERT_EQ(drive.Problems(), std::nullopt);
  }

  RunResult Run(const std::string& program, const std::vector<std::string>& args,
                const std::string& input = "", const std::string& drives = "") const {
    std::map<std::string, std::string> env;
    env["TESSARY_DRIVES"] = drive.DrivesEntry() + drives;
    env["TESSARY_CURRENT"] = "A:\\";
    return testing_support::RunProgram(testing_support::ProgramPath(program), args, env, input);
  }

  /// The attribute byte of the entry stored under the 11 bytes `key`.
  uint8_t StoredAttribute(const std::string& key) const {
    std::string bytes = testing_support::ReadHostFile(drive.HostPath());
    size_t at = bytes.find(key);
    EXPECT_NE(at, std::string::npos) << key;
    return at == std::string::npos ? 0 : static_cast<uint8_t>(bytes[at + 11]);
  }

  /// The root's entries as mtools lists them, as stored, one a line.
  std::string MtoolsRoot() const {
    return testing_support::RunTool("mdir", {"-b", "-i", drive.HostPath(), "::/"},
                                    testing_support::MtoolsEnvironment())
        .out;
  }

  TestDrive drive{DriveKind::kFat12, 'A'};
};

TEST_F(ImageNamesTest, EveryEntryIsListedOnceUnderANameOfItsOwnAndEntered) {
  ExpectRun(Run("lista", {"A:\\...*.*", "/BARE"}),
            "A:\\ABC.TXT\nA:\\ABC~1.TXT\nA:\\SUBDIR\nA:\\SUBDIR\\INNER.TXT\n", "", 0);
  // Selected by a wildcard on its letters, found by its name, entered by its name.
  ExpectRun(Run("lista", {"A:\\SUB*\\*.*", "/BARE"}), "A:\\SUBDIR\\INNER.TXT\n", "", 0);
  ExpectRun(Run("lista", {"A:\\SUBDIR\\INNER.TXT", "/BARE"}), "A:\\SUBDIR\\INNER.TXT\n", "", 0);
  ExpectRun(Run("lista", {"A:\\ABC~1.TXT", "/BARE"}), "A:\\ABC~1.TXT\n", "", 0);
}

TEST_F(ImageNamesTest, ZapfDeletesExactlyTheEntryAnsweredYes) {
  RunResult result = Run("zapf", {"A:\\*.*", "/PROMPT"}, "N\nY\n");
  EXPECT_EQ(result.out.substr(0, result.out.find("Deleted 1 files")),
            "Answer <ENTER>, N(o), Y(es), Q(uit), or A(ll)\n\nA:\\\n"
            "Delete A:\\ABC.TXT ? [N] Delete A:\\ABC~1.TXT ? [N] "
            "Deleted ABC~1.TXT                3  1-11-93  12:00:00 A    \n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(drive.Problems(), std::nullopt);
  EXPECT_EQ(MtoolsRoot(), "::/ABC.TXT\n::/subdir/\n");
  EXPECT_EQ(drive.ReadFile("ABC.TXT"), "one");
}

// Deleting ABC.TXT leaves its twin under the name it was listed by for the rest of the run.
TEST_F(ImageNamesTest, ATwinKeepsItsNameWhenTheOtherGoes) {
  RunResult result = Run("zapf", {"A:\\ABC*.*", "/NOCONFIRM"});
  EXPECT_EQ(result.out.substr(0, result.out.find("Deleted 2 files")),
            "\nA:\\\n"
            "Deleted ABC.TXT                  3  1-11-93  12:00:00 A    \n"
            "Deleted ABC~1.TXT                3  1-11-93  12:00:00 A    \n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(MtoolsRoot(), "::/subdir/\n");
  EXPECT_EQ(drive.Problems(), std::nullopt);
}

TEST_F(ImageNamesTest, FlagoChangesExactlyTheEntryNamed) {
  ExpectRun(Run("flago", {"+R", "A:\\ABC~1.TXT", "/NOLIST"}), "  Set attributes of 1 file.\n", "",
            0);
  EXPECT_EQ(StoredAttribute("abc     txt"), 0x21);
  EXPECT_EQ(StoredAttribute("ABC     TXT"), 0x20);
  ExpectRun(Run("flago", {"+H", "A:\\ABC.TXT", "/NOLIST"}), "  Set attributes of 1 file.\n", "", 0);
  EXPECT_EQ(StoredAttribute("abc     txt"), 0x21);
  EXPECT_EQ(StoredAttribute("ABC     TXT"), 0x22);
  EXPECT_EQ(drive.Problems(), std::nullopt);
}

TEST_F(ImageNamesTest, ReplixCopiesEachEntryOnceUnderTheNameItIsShownBy) {
  testing_support::TempDir host;
  RunResult result = Run("replix", {"A:\\...*.*", "C:\\", "/S"}, "", ";C=" + host.path().string());
  ExpectRun(result,
            "Created   C:\\ABC.TXT\nCreated   C:\\ABC~1.TXT\nCreated   C:\\SUBDIR\\INNER.TXT\n"
            "  3 file(s) created,  3 file(s) verified.\n",
            "", 0);
  EXPECT_EQ(testing_support::ReadHostFile(host.path() / "abc.txt"), "one");
  EXPECT_EQ(testing_support::ReadHostFile(host.path() / "abc~1.txt"), "two");
  EXPECT_EQ(testing_support::ReadHostFile(host.path() / "subdir" / "inner.txt"), "inner");
}

// A directory whose stored name no DOS path can reach is reported, and the run fails.
TEST_F(ImageNamesTest, ADirectoryThatCannotBeReachedIsReported) {
  drive.PatchImage("subdir     ", "sub+dir    ");
  ExpectRun(Run("lista", {"A:\\...*.*", "/BARE"}), "A:\\ABC.TXT\nA:\\ABC~1.TXT\nA:\\SUB+DIR\n",
            "Error reading directory A:\\SUB+DIR: Path not found\n", 3);
}

}  // namespace
