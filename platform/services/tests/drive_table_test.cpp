// The drive table and the settings read at start-up.

#include "platform/services/drive_table.h"

#include <unistd.h>

#include "platform/services/dos.h"
#include "platform/process/process.h"
#include "platform/services/tests/platform_fixture.h"

namespace platform_test {
namespace {

std::string StartMessage(const std::map<std::string, std::string>& settings) {
  std::string message;
  int result = Configure(settings, &message);
  return std::to_string(result) + " " + message;
}

TEST(DriveTable, BadSettingsAreNamedWithTheirEntry) {
  testing_support::TempDir dir;
  std::string root = dir.path().string();
  std::string file = dir.WriteFile("plain.txt", "x").string();
  struct Case {
    std::map<std::string, std::string> settings;
    std::string message;
  } cases[] = {
      {{{"TESSARY_DRIVES", "C"}},
       "TESSARY_DRIVES: entry \"C\" is not of the form X=PATH[,OPTION...]\n"},
      {{{"TESSARY_DRIVES", "1=" + root}},
       "TESSARY_DRIVES: entry \"1=" + root + "\" is not of the form X=PATH[,OPTION...]\n"},
      {{{"TESSARY_DRIVES", "C=" + root + "/none"}},
       "TESSARY_DRIVES: entry \"C=" + root + "/none\": " + root + "/none does not exist\n"},
      {{{"TESSARY_DRIVES", "C=" + root + ",fast"}},
       "TESSARY_DRIVES: entry \"C=" + root +
           ",fast\": unknown option \"fast\" (known: remote, netware, dosrename, upper)\n"},
      {{{"TESSARY_DRIVES", "C=" + root + ";c=" + root}},
       "TESSARY_DRIVES: entry \"c=" + root + "\": drive C: is given twice\n"},
      {{{"TESSARY_DRIVES", ";"}}, "TESSARY_DRIVES: \";\" names no drive\n"},
      {{{"TESSARY_DRIVES", "C=" + root}, {"TESSARY_CURRENT", "D:\\"}},
       "TESSARY_CURRENT: \"D:\\\": drive D: is not configured\n"},
      {{{"TESSARY_DRIVES", "C=" + root}, {"TESSARY_CURRENT", "\\WORK"}},
       "TESSARY_CURRENT: \"\\WORK\" is not of the form X:\\PATH\n"},
      {{{"TESSARY_DRIVES", "C=" + root}, {"TESSARY_CURRENT", "C:\\NOSUCH"}},
       "TESSARY_CURRENT: \"C:\\NOSUCH\": no such directory\n"},
      {{{"TESSARY_DRIVES", "C=" + root}, {"TESSARY_DOS_VERSION", "5"}},
       "TESSARY_DOS_VERSION: \"5\" is not a version M.NN\n"},
      {{{"TESSARY_DRIVES", "C=" + root}, {"TESSARY_MEMORY", "64K"}},
       "TESSARY_MEMORY: \"64K\" is not a number of bytes\n"},
      {{{"TESSARY_DRIVES", "C=" + root}, {"TESSARY_DATE", "1993-02-30"}},
       "TESSARY_DATE: \"1993-02-30\" is not a date YYYY-MM-DD from 1980 to 2107\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(StartMessage(c.settings), "4 " + c.message);
  std::string image = StartMessage({{"TESSARY_DRIVES", "A=" + file}});
  EXPECT_EQ(image.rfind("4 TESSARY_DRIVES: entry \"A=" + file + "\": ", 0), 0u) << image;
}

TEST(DriveTable, SettingsAndDefaults) {
  testing_support::TempDir dir;
  dir.MakeDir("work/sub");
  std::string root = dir.path().string();
  ASSERT_EQ(Configure({{"TESSARY_DRIVES", "D=" + root + ";E=" + root + "/work"},
                       {"TESSARY_CURRENT", "d:\\work\\SUB"},
                       {"TESSARY_DOS_VERSION", "3.30"},
                       {"TESSARY_MEMORY", "100000"},
                       {"TESSARY_DATE", "1993-01-11"}}),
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

  ASSERT_EQ(Configure({{"TESSARY_DRIVES", "D=" + root}}), 0);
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
  int result = Configure({{"TESSARY_DRIVES", "C=/;D=" + root + ";E=" + root + "/work"}});
  char current[256] = {};
  int drive = dos::GetCurrentDrive();
  dos::GetCurrentDirectory(0, current);
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(drive, 4);
  EXPECT_STREQ(current, "MYSTUF~1\\DEEPER");

  ASSERT_EQ(Configure({{"TESSARY_DRIVES", "F=" + root + "/work;D=" + root}}), 0);
  EXPECT_EQ(dos::GetCurrentDrive(), 5);
  ASSERT_EQ(dos::GetCurrentDirectory(0, current), 0);
  EXPECT_STREQ(current, "");
}

}  // namespace
}  // namespace platform_test
