/*
 * Writes files and directories to a drive by DOS path, then checks what the same object reads
 * back. The parameterised tests run once per drive kind, so a host directory and the FAT images
 * must give the same answers.
 */
#include "testing/test_drive.h"

#include <gtest/gtest.h>

namespace testing_support {
namespace {

class TestDriveTest : public ::testing::TestWithParam<DriveKind> {};

TEST_P(TestDriveTest, WhatIsAddedReadsBack) {
  TestDrive drive(GetParam());
  // DOS times count seconds in steps of two, so the stamps here use even seconds to read back
  // exactly.
  drive.AddDirectory("C:\\WORK\\OLD", 0x02, DosStamp(1991, 3, 4, 5, 6, 8));
  // The explicit length 8 keeps the zero byte and 0xff; without it the string would end after the
  // 6 bytes of "line\r\n".
  drive.AddFile("\\WORK\\NOTES.TXT", std::string("line\r\n\0\xff", 8), 0x21,
                DosStamp(1993, 5, 1, 10, 20, 30));
  drive.AddFile("WORK/OLD/A.BAK", "", 0x06);
  // 70000 bytes is more than a 16-bit size can hold (65535).
  drive.AddFile("ROOT.DAT", std::string(70000, 'x'));

  EXPECT_EQ(drive.List(), (std::vector<std::string>{"ROOT.DAT", "WORK\\"}));
  EXPECT_EQ(drive.List("WORK"), (std::vector<std::string>{"NOTES.TXT", "OLD\\"}));
  EXPECT_EQ(drive.ReadFile("WORK\\NOTES.TXT"), std::string("line\r\n\0\xff", 8));
  EXPECT_EQ(drive.ReadFile("ROOT.DAT"), std::string(70000, 'x'));
  EXPECT_EQ(drive.Attributes("WORK\\NOTES.TXT"), 0x21);
  EXPECT_EQ(drive.Attributes("WORK\\OLD\\A.BAK"), 0x06);
  // The 0x02 given above gains the directory bit: 0x02 | 0x10 = 0x12.
  EXPECT_EQ(drive.Attributes("WORK\\OLD"), 0x12);
  EXPECT_EQ(drive.Attributes("WORK"), 0x10);
  EXPECT_EQ(drive.Stamp("WORK\\NOTES.TXT"), DosStamp(1993, 5, 1, 10, 20, 30));
  // A.BAK was added to OLD after this stamp was set, and must not disturb it.
  EXPECT_EQ(drive.Stamp("WORK\\OLD"), DosStamp(1991, 3, 4, 5, 6, 8));
  EXPECT_EQ(drive.Stamp("WORK\\OLD\\A.BAK"), kDefaultStamp);
  EXPECT_TRUE(drive.Exists("work\\old\\a.bak"));
  EXPECT_FALSE(drive.Exists("WORK\\NONE"));
  EXPECT_EQ(drive.Problems(), std::nullopt);
}

TEST_P(TestDriveTest, DrivesEntryNamesTheLetterAndPath) {
  TestDrive drive(GetParam(), 'E');
  EXPECT_EQ(drive.DrivesEntry(), "E=" + drive.HostPath());
  EXPECT_TRUE(drive.List().empty());
}

TEST(TestDriveImage, LabelIsNoFile) {
  TestDrive drive(DriveKind::kFat12);
  drive.SetLabel("DISK1");
  drive.AddFile("A.TXT", "a");
  // FAT keeps the label as an entry in the root directory, which the listing must leave out.
  EXPECT_EQ(drive.List(), std::vector<std::string>{"A.TXT"});
  auto shown = RunTool("mlabel", {"-i", drive.HostPath(), "-s", "::"}, MtoolsEnvironment());
  EXPECT_NE(shown.out.find("DISK1"), std::string::npos) << shown.out;
  EXPECT_EQ(drive.Problems(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TestDriveTest, ::testing::ValuesIn(AllDriveKinds()),
                         [](const auto& info) { return DriveKindName(info.param); });

}  // namespace
}  // namespace testing_support
