// The drive table and the settings read at start-up.

#include "platform/services/drive_table.h"

#include <unistd.h>

#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "platform/services/tests/platform_fixture.h"
#include "testing/memory_drive.h"

namespace platform_test {
namespace {

std::string StartMessage(const dos::PlatformSettings& settings) {
  std::string message;
  int result = Configure(settings, &message);
  return std::to_string(result) + " " + message;
}

TEST(DriveTable, BadSettingsAreNamedWithTheirEntry) {
  testing_support::TempDir dir;
  std::string root = dir.path().string();
  std::string file = dir.WriteFile("plain.txt", "x").string();
  struct Case {
    dos::PlatformSettings settings;
    std::string message;
  } cases[] = {
      {{.drives = "C"}, "TESSARY_DRIVES: entry \"C\" is not of the form X=PATH[,OPTION...]\n"},
      {{.drives = "1=" + root},
       "TESSARY_DRIVES: entry \"1=" + root + "\" is not of the form X=PATH[,OPTION...]\n"},
      {{.drives = "C=" + root + "/none"},
       "TESSARY_DRIVES: entry \"C=" + root + "/none\": " + root + "/none does not exist\n"},
      {{.drives = "C=" + root + ",fast"},
       "TESSARY_DRIVES: entry \"C=" + root +
           ",fast\": unknown option \"fast\" (known: remote, netware, dosrename, upper)\n"},
      {{.drives = "C=" + root + ";c=" + root},
       "TESSARY_DRIVES: entry \"c=" + root + "\": drive C: is given twice\n"},
      {{.drives = ";"}, "TESSARY_DRIVES: \";\" names no drive\n"},
      {{.drives = "C=" + root, .current = "D:\\"},
       "TESSARY_CURRENT: \"D:\\\": drive D: is not in TESSARY_DRIVES\n"},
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
  };
  for (const Case& c : cases) EXPECT_EQ(StartMessage(c.settings), "4 " + c.message);
  std::string image = StartMessage({.drives = "A=" + file});
  EXPECT_EQ(image.rfind("4 TESSARY_DRIVES: entry \"A=" + file + "\": ", 0), 0u) << image;
}

TEST(DriveTable, SettingsAndDefaults) {
  testing_support::TempDir dir;
  dir.MakeDir("work/sub");
  std::string root = dir.path().string();
  ASSERT_EQ(Configure({.drives = "D=" + root + ";E=" + root + "/work",
                       .current = "d:\\work\\SUB",
                       .dosVersion = "3.30",
                       .memory = "100000",
                       .date = "1993-01-11"}),
            0);
  char current[256];
  EXPECT_EQ(dos::GetCurrentDrive(), 3);
  ASSERT_EQ(dos::GetCurrentDirectory(0, current), 0);
  EXPECT_STREQ(current, "WORK\\SUB");
  ASSERT_EQ(dos::GetCurrentDirectory(5, current), 0);
  EXPECT_STREQ(current, "");
  EXPECT_NE(dos::GetCurrentDirectory(3, current), 0);
  EXPECT_EQ(dos::GetDosVersion().major, 3);
  EXPECT_EQ(dos::GetDosVersion().minor, 30);
  EXPECT_EQ(dos::GetSystemDate().year, 1993);
  EXPECT_EQ(dos::GetSystemDate().day, 11);
  EXPECT_EQ(dos::LargestFreeBlock(), 100000u);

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
  ASSERT_EQ(chdir((dir.path() / "work/My Stuff/deeper").c_str()), 0);
  int result = Configure({.drives = "C=/;D=" + root + ";E=" + root + "/work"});
  char current[256] = {};
  int drive = dos::GetCurrentDrive();
  // A failure leaves `current` empty, which the comparison below shows.
  (void)dos::GetCurrentDirectory(0, current);
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(drive, 4);
  EXPECT_STREQ(current, "MYSTUF~1\\DEEPER");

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
  auto given = [&](char letter) {
    std::vector<dos::GivenDrive> drives;
    drives.push_back({letter,
                      std::make_unique<testing_support::MemoryDrive>(
                          std::map<std::string, std::string>{{"A.TXT", "a"}}, log),
                      {}});
    return drives;
  };
  ASSERT_EQ(dos::StartPlatform({}, given('M')), 0);
  EXPECT_EQ(dos::GetCurrentDrive(), 12);
  dos::FindData found;
  ASSERT_EQ(dos::FindFirst("M:\\*.*", 0, found), 0);
  EXPECT_STREQ(found.name, "A.TXT");
  EXPECT_EQ(dos::FindFirst("C:\\*.*", 0, found), -1) << "no default drive C:";

  ASSERT_EQ(dos::StartPlatform({.drives = "D=" + root}, given('M')), 0);
  EXPECT_EQ(dos::GetCurrentDrive(), 3);
  ASSERT_EQ(dos::FindFirst("M:\\A.TXT", 0, found), 0);

  testing::internal::CaptureStderr();
  EXPECT_EQ(dos::StartPlatform({.drives = "M=" + root}, given('M')), 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "TESSARY_DRIVES: entry \"M=" + root + "\": drive M: is given twice\n");
}

}  // namespace
}  // namespace platform_test
