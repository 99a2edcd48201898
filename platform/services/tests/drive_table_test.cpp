// The drive table and the settings read at start-up.

#include "platform/services/drive_table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "platform/services/tests/platform_fixture.h"
#include "testing/memory_drive.h"
#include "testing/test_drive.h"

namespace platform_test {
namespace {

// Puts the result and the message into one string, such as "4 TESSARY_DRIVES: ...", so that one
// comparison checks both. Configure runs in a statement of its own because the message must be
// filled before the string is built.
std::string StartMessage(const dos::PlatformSettings& settings) {
  std::string message;
  int result = Configure(settings, &message);
  return std::to_string(result) + " " + message;
}

TEST(DriveTable, BadSettingsAreNamedWithTheirEntry) {
  testing_support::TempDir dir;
  std::string root = dir.path().string();
  // Each case has one fault and leaves the other settings valid or unset, so the expected message
  // can come from that fault alone. Drive letters match in either case: `c=` after `C=` is a
  // duplicate, quoted as it was written but reported as drive C:.
  struct Case {
    dos::PlatformSettings settings;
    std::string message;
  } cases[] = {
      {{.drives = "C"}, "TESSARY_DRIVES: entry \"C\" is not of the form X=PATH[,OPTION...]\n"},
      {{.drives = "1=" + root},
       "TESSARY_DRIVES: entry \"1=" + root + "\" is not of the form X=PATH[,OPTION...]\n"},
      {{.drives = "C=" + root + ",fast"},
       "TESSARY_DRIVES: entry \"C=" + root +
           ",fast\": unknown option \"fast\" (known: remote, netware, dosrename, upper, sync, " +
           "partition=N, offset=BYTES)\n"},
      {{.drives = "C=" + root + ";c=" + root},
       "TESSARY_DRIVES: entry \"c=" + root + "\": drive C: is given twice\n"},
      {{.drives = ";"}, "TESSARY_DRIVES: \";\" names no drive\n"},
      {{.drives = "C=" + root, .current = "D:\\"},
       "TESSARY_CURRENT: \"D:\\\": drive D: is not configured\n"},
      {{.drives = "C=" + root, .current = "\\WORK"},
       "TESSARY_CURRENT: \"\\WORK\" is not of the form X:\\PATH\n"},
      {{.drives = "C=" + root, .current = "C:\\NOSUCH"},
       "TESSARY_CURRENT: \"C:\\NOSUCH\": no such directory\n"},
      {{.drives = "C=" + root, .dosVersion = "5"},
       "TESSARY_DOS_VERSION: \"5\" is not a version M.NN\n"},
      {{.drives = "C=" + root, .memory = "64K"},
       "TESSARY_MEMORY: \"64K\" is not a number of bytes\n"},
      {{.drives = "C=" + root, .date = "1993-02-30"},
       "TESSARY_DATE: \"1993-02-30\" is not a date YYYY-MM-DD from 1980 to 2107\n"},
      {{.drives = "C=" + root, .codePage = "1252"},
       "TESSARY_CODEPAGE: \"1252\" is not a code page the suite knows (437, 850)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(StartMessage(c.settings), "4 " + c.message);
}

TEST(DriveTable, SettingsAndDefaults) {
  testing_support::TempDir dir;
  dir.MakeDir("work/sub");
  std::string root = dir.path().string();
  // The current directory is given as `d:\work\SUB` while the host has work/sub, so neither the
  // drive letter nor the names need match in case.
  ASSERT_EQ(Configure({.drives = "D=" + root + ";E=" + root + "/work",
                       .current = "d:\\work\\SUB",
                       .dosVersion = "3.30",
                       .memory = "100000",
                       .date = "1993-01-11"}),
            0);
  char current[256];
  // GetCurrentDrive counts from A: as 0, so D: is 3.
  EXPECT_EQ(dos::GetCurrentDrive(), 3);
  // GetCurrentDirectory numbers drives differently: 0 is the current drive and A: is 1. So 5 is E:
  // and the 3 further down is C:, which is not configured and must fail.
  ASSERT_EQ(dos::GetCurrentDirectory(0, current), 0);
  // The path comes back in upper case, without the drive or a leading backslash; a root is
  // therefore the empty string, as for E: below.
  EXPECT_STREQ(current, "WORK\\SUB");
  ASSERT_EQ(dos::GetCurrentDirectory(5, current), 0);
  EXPECT_STREQ(current, "");
  EXPECT_NE(dos::GetCurrentDirectory(3, current), 0);
  EXPECT_EQ(dos::GetDosVersion().major, 3);
  // The minor version is the two digits after the point, so 3.30 gives 30.
  EXPECT_EQ(dos::GetDosVersion().minor, 30);
  EXPECT_EQ(dos::GetSystemDate().year, 1993);
  EXPECT_EQ(dos::GetSystemDate().day, 11);
  EXPECT_EQ(dos::LargestFreeBlock(), 100000u);

  // A second start takes nothing over from the first: the version and memory set above go back to
  // their defaults.
  ASSERT_EQ(Configure({.drives = "D=" + root}), 0);
  EXPECT_EQ(dos::GetDosVersion().major, 5);
  EXPECT_EQ(dos::GetDosVersion().minor, 0);
  EXPECT_EQ(dos::LargestFreeBlock(), dos::kDefaultMemoryBytes);
}

TEST(DriveTable, CurrentDriveFollowsTheWorkingDirectory) {
  testing_support::TempDir dir;
  dir.MakeDir("work/My Stuff/deeper");
  std::string root = dir.path().string();
  char saved[4096];
  ASSERT_TRUE(getcwd(saved, sizeof saved));
  // The working directory has to change before the start, because the platform takes its current
  // drive and directory from it when `current` is not set.
  ASSERT_EQ(chdir((dir.path() / "work/My Stuff/deeper").c_str()), 0);
  // The working directory lies inside C:, D: and E: alike. E: has the longest root that holds it,
  // so E: is expected, which is drive 4.
  int result = Configure({.drives = "C=/;D=" + root + ";E=" + root + "/work"});
  char current[256] = {};
  // The answers are stored and judged after the working directory is back, so that a failed ASSERT
  // cannot leave later tests in the temporary directory.
  int drive = dos::GetCurrentDrive();
  // A failure leaves `current` empty, which the comparison below shows.
  (void)dos::GetCurrentDirectory(0, current);
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(drive, 4);
  // The path is given in short names: "My Stuff" loses its blank, is cut to six characters and
  // gets ~1, while "deeper" fits and is just put in upper case.
  EXPECT_STREQ(current, "MYSTUF~1\\DEEPER");

  // Now the working directory lies outside both drives, so the first entry wins, at its root. It
  // is F:, or 5, and not D:, the lower letter.
  ASSERT_EQ(Configure({.drives = "F=" + root + "/work;D=" + root}), 0);
  EXPECT_EQ(dos::GetCurrentDrive(), 5);
  ASSERT_EQ(dos::GetCurrentDirectory(0, current), 0);
  EXPECT_STREQ(current, "");
}

// Given drives alone make the table, or join the named ones; a letter is still given once.
TEST(DriveTable, GivenDrivesTakeTheirLetters) {
  testing_support::TempDir dir;
  std::string root = dir.path().string();
  testing_support::ReadLog log;
  // Builds a new list for each start, because a list that owns its drives through unique_ptr can
  // be moved into StartPlatform but not copied.
  auto given = [&](char letter) {
    std::vector<dos::GivenDrive> drives;
    drives.push_back({letter,
                      std::make_unique<testing_support::MemoryDrive>(
                          std::map<std::string, std::string>{{"A.TXT", "a"}}, log),
                      {}});
    return drives;
  };
  ASSERT_EQ(dos::StartPlatform({}, given('M')), 0);
  // M: is the thirteenth letter, so its number is 12; as the sole drive it is also the current
  // one.
  EXPECT_EQ(dos::GetCurrentDrive(), 12);
  dos::FindData found;
  ASSERT_EQ(dos::FindFirst("M:\\*.*", 0, found), 0);
  EXPECT_STREQ(found.name, "A.TXT");
  EXPECT_EQ(dos::FindFirst("C:\\*.*", 0, found), -1) << "no default drive C:";

  // D: from the settings comes before the given M: in the choice of the current drive, yet M: can
  // still be searched.
  ASSERT_EQ(dos::StartPlatform({.drives = "D=" + root}, given('M')), 0);
  EXPECT_EQ(dos::GetCurrentDrive(), 3);
  ASSERT_EQ(dos::FindFirst("M:\\A.TXT", 0, found), 0);

  // StartPlatform is called directly here, since Configure has no parameter for given drives; the
  // test therefore captures the error stream itself.
  testing::internal::CaptureStderr();
  EXPECT_EQ(dos::StartPlatform({.drives = "M=" + root}, given('M')), 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "TESSARY_DRIVES: entry \"M=" + root + "\": drive M: is given twice\n");
}

}  // namespace
}  // namespace platform_test

namespace platform_test {
namespace {

using testing_support::DriveKind;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TestDrive;

// Runs flago with the drives named in the variable and a fixed date, so its runs do not depend on
// today's date.
RunResult Flago(const std::vector<std::string>& args, const std::string& drives) {
  return RunProgram(testing_support::ProgramPath("flago"), args,
                    {{"TESSARY_DRIVES", drives}, {"TESSARY_DATE", "1993-01-11"}});
}

// A drive is opened when a program first uses its letter: a missing path or a file without a
// FAT volume troubles only the programs that touch it, once each.
TEST(LazyDrives, ADriveThatIsNotReadyStopsOnlyWhatUsesIt) {
  TestDrive c(DriveKind::kHost);
  c.AddFile("A.TXT", "a");
  std::string t = c.Scratch().path().string();
  // In an image of zeros the sector size reads as 0, which is the reason the message for B: gives
  // below.
  std::string notFat = c.Scratch().WriteFile("notfat.img", std::string(65536, '\0')).string();
  // One good drive stands beside two that cannot be opened: A: has no directory behind it, and B:
  // has a file that is no FAT volume.
  std::string drives = c.DrivesEntry() + "; A=" + t + "/card; B=" + notFat;

  // The run names C: alone, so the empty error stream shows that A: and B: were not even tried.
  RunResult normal = Flago({"+R", "C:\\*.*", "/NOLIST"}, drives);
  EXPECT_EQ(normal.err, "");
  EXPECT_EQ(normal.out, "  Set attributes of 1 file.\n");
  EXPECT_EQ(normal.code, 0);

  // Two lines are expected: the platform's reason, with the host path and where the entry came
  // from, then the program's own message with the DOS path.
  RunResult missing = Flago({"+R", "A:\\*.*"}, drives);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "Drive A: not ready: " + t + "/card does not exist (TESSARY_DRIVES)\n" +
                             "FLAGO: Drive not ready: A:\\\n");
  EXPECT_EQ(missing.code, 1);

  // REPLIX touches its destination several times; the reason is written once.
  RunResult copy = RunProgram(testing_support::ProgramPath("replix"), {"C:\\*.TXT", "B:\\"},
                              {{"TESSARY_DRIVES", drives}});
  EXPECT_EQ(copy.err, "Drive B: not ready: " + notFat +
                          ": not a FAT volume (bad sector size 0) (TESSARY_DRIVES)\n" +
                          "Can't write B:\\A.TXT: Drive not ready\n");
  EXPECT_EQ(copy.code, 4);

  // What is wrong with an entry itself still stops every program.
  RunResult malformed = Flago({"+R", "C:\\*.*"}, drives + ",fast");
  EXPECT_EQ(
      malformed.err,
      "TESSARY_DRIVES: entry \"B=" + notFat + ",fast\": unknown option " +
          "\"fast\" (known: remote, netware, dosrename, upper, sync, partition=N, offset=BYTES)\n");
  EXPECT_EQ(malformed.code, 4);
}

// Host paths in the platform's messages are shown as the host spells them (UTF-8), not read
// as code-page text and turned into UTF-8 a second time.
TEST(LazyDrives, HostPathsInMessagesAreShownAsTheHostSpellsThem) {
  TestDrive c(DriveKind::kHost);
  std::string dir = c.Scratch().path().string() + "/d\u00e9not \u2603";
  std::string drives = c.DrivesEntry() + "; A=" + dir;
  RunResult missing = Flago({"+R", "A:\\*.*"}, drives);
  EXPECT_EQ(missing.err, "Drive A: not ready: " + dir + " does not exist (TESSARY_DRIVES)\n" +
                             "FLAGO: Drive not ready: A:\\\n");
  EXPECT_EQ(missing.code, 1);
  RunResult malformed = Flago({"+R", "C:\\*.*"}, drives + ",fast");
  EXPECT_TRUE(malformed.err.starts_with("TESSARY_DRIVES: entry \"A=" + dir +
                                        ",fast\": unknown option \"fast\""))
      << malformed.err;
  EXPECT_EQ(malformed.code, 4);
  // An entry that begins with a byte-order mark is quoted with it, as it was given.
  RunResult marked = Flago({"+R", "C:\\*.*"}, "\ufeff" + c.DrivesEntry());
  EXPECT_TRUE(marked.err.starts_with("TESSARY_DRIVES: entry \"\ufeff" + c.DrivesEntry() + "\" "))
      << marked.err;
  EXPECT_EQ(marked.code, 4);
  // A byte of a host path that is no UTF-8 is shown as `?`.
  RunResult garbled = Flago({"+R", "A:\\*.*"}, c.DrivesEntry() + "; A=/nowhere/\xff\xc3(");
  EXPECT_EQ(garbled.err,
            "Drive A: not ready: /nowhere/?" "?( does not exist (TESSARY_DRIVES)\n"
            "FLAGO: Drive not ready: A:\\\n");
}

// An image is locked while a program has it open, and only then: two programs on two images
// of one drive file run side by side.
TEST(LazyDrives, TwoProgramsOnTwoImagesOfOneDriveFile) {
  TestDrive a(DriveKind::kFat12, 'A');
  TestDrive b(DriveKind::kFat12, 'B');
  a.AddFile("OLD.TXT", "a");
  b.AddFile("NEW.TXT", "b");
  testing_support::TempDir config;
  config.WriteFile("tessary/drives", a.DrivesEntry() + "\n" + b.DrivesEntry() + "\n");
  std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", config.path().string()}};
  // popen takes no environment of its own, so the variables are set in this process for its child
  // to inherit. TESSARY_DRIVES has to go, or it would be used instead of the file.
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  unsetenv("TESSARY_DRIVES");
  // ZAPF holds A: open while it waits for its answer.
  std::string command = testing_support::ProgramPath("zapf") + " 'A:\\*.TXT' > /dev/null";
  // The stream is the child's standard input. Nothing is written to it yet, so the program stays
  // at its question with the image open.
  FILE* waiting = popen(command.c_str(), "w");
  ASSERT_NE(waiting, nullptr);
  bool locked = false;
  // The child needs time to reach its question, so the lock is polled: at most 500 tries with 10
  // ms after each, about five seconds.
  for (int tries = 0; tries < 500 && !locked; ++tries, usleep(10000)) {
    int fd = open(a.HostPath().c_str(), O_RDONLY);
    // LOCK_NB makes flock fail at once when another process holds the lock. If the test gets the
    // lock itself, close gives it up again, so that the child can still take it.
    locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
  }
  EXPECT_TRUE(locked);
  RunResult other =
      RunProgram(testing_support::ProgramPath("flago"), {"+R", "B:\\*.*", "/NOLIST"}, env);
  EXPECT_EQ(other.err, "");
  EXPECT_EQ(other.code, 0);
  // A: is still held by the waiting program, so this run is refused with a message and does not
  // wait for the lock.
  RunResult same = RunProgram(testing_support::ProgramPath("flago"), {"+R", "A:\\*.*"}, env);
  EXPECT_EQ(same.err, "Drive A: not ready: " + a.HostPath() +
                          ": the image is in use by another program (" + config.path().string() +
                          "/tessary/drives:1)\nFLAGO: Drive not ready: A:\\\n");
  // The answer lets the waiting program finish. pclose then waits for it to end, so the image is
  // complete and free before the test looks into it.
  std::fputs("Y\n", waiting);
  EXPECT_EQ(pclose(waiting), 0);
  EXPECT_FALSE(a.Exists("OLD.TXT"));
  // 0x21 is read-only (0x01), set by +R, together with archive (0x20).
  EXPECT_EQ(b.Attributes("NEW.TXT"), 0x21);
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace platform_test
