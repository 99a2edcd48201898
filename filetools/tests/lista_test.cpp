// LISTA end to end: the built program on host and image drives, whole outputs and exit codes,
// and a drive that is left exactly as it was.

#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "filetools/tests/lista_usage.h"
#include "testing/expect_run.h"
#include "testing/program_run.h"
#include "testing/test_drive.h"

namespace {

using testing_support::DosStamp;
using testing_support::DriveKind;
using testing_support::ExpectRun;
using testing_support::RunResult;
using testing_support::TestDrive;

constexpr uint8_t kA = 0x20, kD = 0x10, kS = 0x04, kH = 0x02, kR = 0x01;

/// The listing line of an entry with the drive's default stamp (11 January 1993, 12:00).
std::string Line(const std::string& name, const std::string& size, uint8_t attribute,
                 const std::string& date = " 1-11-93  12:00:00") {
  auto letter = [&](uint8_t bit, char c) { return (attribute & bit) ? c : ' '; };
  char line[96];
  if (attribute & kD) {
    std::snprintf(line, sizeof line, "%-14s    <DIR>    %s %c %c%c%c\n", (name + "\\").c_str(),
                  date.c_str(), letter(kA, 'A'), letter(kS, 'S'), letter(kH, 'H'), letter(kR, 'R'));
  } else {
    std::snprintf(line, sizeof line, "%-13s %12s %s %c %c%c%c\n", name.c_str(), size.c_str(),
                  date.c_str(), letter(kA, 'A'), letter(kS, 'S'), letter(kH, 'H'), letter(kR, 'R'));
  }
  return line;
}

/// The summary without its free-space line.
std::string Summary(int files, const std::string& bytes, int directories) {
  return "\n  " + std::to_string(files) + (files == 1 ? " file, " : " files, ") + bytes +
         " bytes\n  " + std::to_string(directories) +
         (directories == 1 ? " directory\n" : " directories\n");
}

class ListaTest : public testing::TestWithParam<DriveKind> {
 protected:
  RunResult Lista(const std::vector<std::string>& args) const {
    std::map<std::string, std::string> env = drive.Environment();
    env["TESSARY_CURRENT"] = "C:\\";
    env["TESSARY_DATE"] = "1993-01-11";
    return testing_support::RunProgram(testing_support::ProgramPath("lista"), args, env);
  }

  std::string VolumeLine() const {
    return drive.IsImage() ? "Volume in drive C is GAMES\n" : "Volume in drive C has no label\n";
  }

  /// The free-space line: on an image the free bytes that mtools counts, on a host drive any
  /// figure (the host's free space changes under the test).
  void ExpectFreeLine(const std::string& line) const {
    std::smatch figure;
    ASSERT_TRUE(std::regex_match(line, figure, std::regex("  ([0-9,]+) bytes free\n"))) << line;
    if (!drive.IsImage()) return;
    RunResult dir = testing_support::RunTool("mdir", {"-i", drive.HostPath(), "::/"},
                                             testing_support::MtoolsEnvironment());
    std::smatch free;
    ASSERT_TRUE(std::regex_search(dir.out, free, std::regex("([0-9 ]+) bytes free"))) << dir.out;
    std::string theirs = std::regex_replace(free[1].str(), std::regex(" "), "");
    EXPECT_EQ(std::regex_replace(figure[1].str(), std::regex(","), ""), theirs);
  }

  /// Checks a run whose output is `out` followed by the free-space line.
  void ExpectListing(const RunResult& result, const std::string& out) const {
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.code, 0);
    ASSERT_GT(result.out.size(), out.size());
    EXPECT_EQ(result.out.substr(0, out.size()), out);
    ExpectFreeLine(result.out.substr(out.size()));
  }

  void SetUp() override {
    if (drive.IsImage()) drive.SetLabel("GAMES");
    drive.AddFile("README.TXT", "hello", kA);
    drive.AddFile("CONFIG.SYS", "FILES=30", kA | kS | kH);
    drive.AddFile("DOCS\\B.TXT", std::string(1234, 'b'), kA | kR);
    drive.AddFile("DOCS\\A.DOC", "", 0, DosStamp(1992, 12, 31, 23, 59, 58));
    drive.AddDirectory("DOCS\\OLD");
    drive.AddFile("DOCS\\OLD\\C.TXT", "cc", kA);
    drive.AddDirectory("SECRET", kH);
  }

  TestDrive drive{GetParam()};
};

TEST_P(ListaTest, ListsFilesAndDirectoriesWithHeadingsAndSummary) {
  const std::string docs = "\nC:\\DOCS\\\n" + Line("A.DOC", "0", 0, "12-31-92  23:59:58") +
                           Line("B.TXT", "1,234", kA | kR) + Line("OLD", "", kD);
  ExpectListing(Lista({"\\...*.*"}),
                VolumeLine() + "\nC:\\\n" + Line("DOCS", "", kD) + Line("README.TXT", "5", kA) +
                    docs + "\nC:\\DOCS\\OLD\\\n" + Line("C.TXT", "2", kA) + Summary(4, "1,241", 2));
  // Hidden and system entries only when asked for; `.` and `..` never.
  ExpectListing(Lista({"*.*", "+HS"}), VolumeLine() + "\nC:\\\n" +
                                           Line("CONFIG.SYS", "8", kA | kS | kH) +
                                           Line("SECRET", "", kD | kH) + Summary(1, "8", 1));
  ExpectListing(Lista({"c:\\docs\\*.*"}), VolumeLine() + docs + Summary(2, "1,234", 1));
  // No name lists everything there.
  ExpectListing(Lista({"C:\\DOCS\\"}), VolumeLine() + docs + Summary(2, "1,234", 1));
  ExpectListing(Lista({}), VolumeLine() + "\nC:\\\n" + Line("DOCS", "", kD) +
                               Line("README.TXT", "5", kA) + Summary(1, "5", 1));
  ExpectListing(Lista({"DOCS\\*.*", "/BYSIZE", "-D"}),
                VolumeLine() + "\nC:\\DOCS\\\n" + Line("A.DOC", "0", 0, "12-31-92  23:59:58") +
                    Line("B.TXT", "1,234", kA | kR) + Summary(2, "1,234", 0));
}

TEST_P(ListaTest, BareAndSummaryForms) {
  ExpectRun(Lista({"\\...*.TXT,OLD", "/BARE"}),
            "C:\\README.TXT\nC:\\DOCS\\B.TXT\nC:\\DOCS\\OLD\nC:\\DOCS\\OLD\\C.TXT\n", "", 0);
  ExpectRun(Lista({"/BA", "\\...*.*", "/SINCE:1-1-93", "/EXCLUDE:*.TXT", "-D"}), "",
            "LISTA: No files match \\...*.*\n", 2);
  ExpectListing(Lista({"\\...*.TXT", "/NOLIST"}), Summary(3, "1,241", 0).substr(1));
  // Names alone are shown, but whatever the selection tests is still read of each entry.
  struct Case {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"*.*", "/BARE"}, "C:\\DOCS\nC:\\README.TXT\n"},
      {{"*.*", "/BARE", "+HS"}, "C:\\CONFIG.SYS\nC:\\SECRET\n"},
      {{"DOCS\\*.*", "/BARE", "+R"}, "C:\\DOCS\\B.TXT\n"},
      {{"DOCS\\*.*", "/BARE", "/BIGGER:100"}, "C:\\DOCS\\B.TXT\n"},
      {{"DOCS\\*.*", "/BARE", "/BEFORE:1-1-93", "-D"}, "C:\\DOCS\\A.DOC\n"},
  };
  for (const Case& c : cases) ExpectRun(Lista(c.args), c.out, "", 0);
}

TEST_P(ListaTest, ErrorsAndExitCodes) {
  ExpectRun(Lista({"C:\\NOWHERE\\*.*"}), "", "LISTA: Path not found: C:\\NOWHERE\\\n", 1);
  ExpectRun(Lista({"*.XYZ"}), VolumeLine(), "LISTA: No files match *.XYZ\n", 2);
  ExpectRun(Lista({"*.*", "/WIDE"}), "", "Unrecognized modifier: /WIDE\n" + kListaUsage, 4);
  ExpectRun(Lista({"*.*", "+V"}), "", "Invalid attribute specifier \"V\"\n" + kListaUsage, 4);
  ExpectRun(Lista({"/?"}), "", kListaUsage, 0);
  ExpectRun(Lista({"Q:\\*.*"}), "",
            "LISTA: Invalid drive Q: (neither the drive file nor TESSARY_DRIVES maps it)\n", 4);
}

/// Renames a file of the drive to a long name behind the programs' back: with mtools on an
/// image (which writes the long-name slots), on the host directly.
void GiveLongName(const TestDrive& drive, const std::string& directory, const std::string& name,
                  const std::string& longName) {
  if (drive.IsImage()) {
    std::string from = "::/" + directory + "/" + name, to = "::/" + directory + "/" + longName;
    ASSERT_EQ(testing_support::RunTool("mren", {"-i", drive.HostPath(), from, to},
                                       testing_support::MtoolsEnvironment())
                  .code,
              0);
    return;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(drive.HostPath())) {
    std::string host = entry.path().filename().string();
    if (strcasecmp(host.c_str(), name.c_str()) != 0) continue;
    std::filesystem::rename(entry.path(), entry.path().parent_path() / longName);
    return;
  }
  FAIL() << name;
}

TEST_P(ListaTest, LongShowsTheNameTheHostOrAnotherSystemGaveAnEntry) {
  GiveLongName(drive, "DOCS", "B.TXT", "Budget 1993.txt");
  GiveLongName(drive, "DOCS", "OLD", "Old letters");
  // A host name that differs in case alone is no other name.
  if (!drive.IsImage()) GiveLongName(drive, "DOCS", "A.DOC", "a.doc");
  ExpectListing(Lista({"DOCS\\*.*", "/LONG"}),
                VolumeLine() + "\nC:\\DOCS\\\n" + Line("A.DOC", "0", 0, "12-31-92  23:59:58") +
                    Line("BUDGET~1.TXT", "1,234", kA | kR).insert(51, " Budget 1993.txt") +
                    Line("OLDLET~1", "", kD).insert(51, " Old letters") + Summary(2, "1,234", 1));
  ExpectRun(Lista({"\\...*.TXT", "/LONG", "/BARE"}),
            "C:\\README.TXT\nC:\\DOCS\\BUDGET~1.TXT\tBudget 1993.txt\n"
            "C:\\DOCS\\OLDLET~1\\C.TXT\n",
            "", 0);
  // Without /LONG the DOS names alone.
  ExpectRun(Lista({"DOCS\\B*.*", "/BARE"}), "C:\\DOCS\\BUDGET~1.TXT\n", "", 0);
  if (drive.IsImage()) return;
  // A national name reaches the terminal once in UTF-8: the DOS name through the code page,
  // the host name as it stands.
  GiveLongName(drive, "DOCS", "a.doc", "A\u00f1o.doc");
  ExpectRun(Lista({"DOCS\\A*.*", "/LONG", "/BARE"}), "C:\\DOCS\\A\u00d1O.DOC\tA\u00f1o.doc\n", "",
            0);
}

// A long name reaches the terminal through its filter: a C1 control (U+009B, which many
// terminals read as ESC [) and a byte of a host name that is no UTF-8 each show as `?`.
TEST_P(ListaTest, LongNamesCannotActOnTheTerminal) {
  if (drive.IsImage()) {
    GiveLongName(drive, "DOCS", "B.TXT", "Csi Xname.txt");
    drive.PatchImage(std::string("C\0s\0i\0 \0X\0", 10), std::string("C\0s\0i\0\x9b\0X\0", 10));
    ExpectRun(Lista({"DOCS\\*.TXT", "/LONG", "/BARE"}), "C:\\DOCS\\CSIXNA~1.TXT\tCsi?Xname.txt\n",
              "", 0);
    EXPECT_EQ(drive.Problems(), std::nullopt);
    return;
  }
  std::filesystem::path docs = std::filesystem::path(drive.HostPath()) / "docs";
  std::ofstream(docs / "Bad\xff name.txt") << "b";
  std::ofstream(docs / "Csi\u009bname.txt") << "c";
  ExpectRun(Lista({"DOCS\\*.TXT", "/LONG", "/BARE"}),
            "C:\\DOCS\\B.TXT\nC:\\DOCS\\BAD_NA~1.TXT\tBad? name.txt\n"
            "C:\\DOCS\\CSI_NA~1.TXT\tCsi?name.txt\n",
            "", 0);
  RunResult listing = Lista({"DOCS\\C*.TXT", "/LONG"});
  EXPECT_TRUE(
      std::regex_search(listing.out, std::regex("\nCSI_NA~1\\.TXT +1 [^\n]* Csi\\?name\\.txt\n")))
      << listing.out;
}

TEST_P(ListaTest, NeverWrites) {
  std::string before = drive.IsImage() ? testing_support::ReadHostFile(drive.HostPath()) : "";
  if (drive.IsImage()) {
    ASSERT_EQ(chmod(drive.HostPath().c_str(), 0444), 0);
  }
  RunResult result = Lista({"\\...*.*", "+ASHR", "/BARE"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(drive.Attributes("DOCS\\B.TXT"), kA | kR);
  if (!drive.IsImage()) return;
  EXPECT_EQ(testing_support::ReadHostFile(drive.HostPath()), before);
  EXPECT_EQ(drive.Problems(), std::nullopt);
}

// C:\\DOCS holds F01 .. F15; the first cluster of its chain (the dot entries and F01 .. F14)
// links to a free cluster, so F15 cannot be reached; then the first cluster itself is free.
TEST(ListaImageTest, ADamagedDirectoryIsReportedAfterWhatCouldBeListed) {
  TestDrive drive(DriveKind::kFat12);
  std::string listed;
  for (int i = 1; i <= 15; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.TXT", i);
    drive.AddFile(std::string("DOCS\\") + name, "", kA);
    if (i <= 14) listed += std::string("C:\\DOCS\\") + name + "\n";
  }
  // A name with ESC in its entry is shown with a placeholder.
  drive.AddFile("Z\\AXB.TXT", "y", kA);
  drive.PatchImage("AXB     TXT",
                   "A\x1B"
                   "B     TXT");
  // Lower-case letters that another system stored in entries are shown upper-cased, as DOS
  // shows them, ASCII and the code page's alike.
  drive.AddFile("Z\\LOWER.TXT", "y", kA);
  drive.PatchImage("LOWER   TXT", "lower   TXT");
  drive.AddFile("Z\\CAFE.TXT", "y", kA);
  drive.PatchImage("CAFE    TXT",
                   "CAF\x82"
                   "    TXT");
  std::vector<uint32_t> chain = drive.Clusters("DOCS");
  ASSERT_EQ(chain.size(), 2u);
  drive.SetFatEntry(chain[0], 2000);  // a free cluster of the floppy
  std::string before = testing_support::ReadHostFile(drive.HostPath());
  auto lista = [&drive](const std::vector<std::string>& args) {
    return testing_support::RunProgram(testing_support::ProgramPath("lista"), args,
                                       drive.Environment());
  };
  ExpectRun(lista({"C:\\...*.TXT", "/BARE"}),
            listed + "C:\\Z\\A?B.TXT\nC:\\Z\\CAF\u00c9.TXT\nC:\\Z\\LOWER.TXT\n",
            "Error reading directory C:\\DOCS: General failure\n", 3);
  EXPECT_EQ(testing_support::ReadHostFile(drive.HostPath()), before);
  drive.SetFatEntry(chain[0], 0);
  ExpectRun(lista({"C:\\DOCS\\*.*", "/BARE"}), "",
            "Error reading directory C:\\DOCS: General failure\n"
            "LISTA: No files match C:\\DOCS\\*.*\n",
            4);
}

INSTANTIATE_TEST_SUITE_P(DriveKinds, ListaTest, testing::ValuesIn(testing_support::AllDriveKinds()),
                         [](const auto& info) {
                           return testing_support::DriveKindName(info.param);
                         });

}  // namespace
