#include "platform/services/dos_time.h"

#include <gtest/gtest.h>

namespace {

TEST(DosTimeCodec, PartsComeBackAsTheyWerePackedInTwoSecondSteps) {
  struct Case {
    int year, month, day, hour, minute, second, storedSecond;
  };
  for (const Case& c : {Case{1980, 1, 1, 0, 0, 0, 0}, Case{1993, 1, 11, 12, 34, 57, 56},
                        Case{2107, 12, 31, 23, 59, 58, 58}}) {
    dos::DosDateParts date = dos::SplitDosDate(dos::MakeDosDate(c.year, c.month, c.day));
    dos::DosTimeParts time = dos::SplitDosTime(dos::MakeDosTime(c.hour, c.minute, c.second));
    EXPECT_EQ(date.year, c.year);
    EXPECT_EQ(date.month, c.month);
    EXPECT_EQ(date.day, c.day);
    EXPECT_EQ(time.hour, c.hour);
    EXPECT_EQ(time.minute, c.minute);
    EXPECT_EQ(time.second, c.storedSecond);
  }
  EXPECT_EQ(dos::MakeDosDate(1993, 1, 11), (13 << 9) | (1 << 5) | 11);
  EXPECT_EQ(dos::MakeDosTime(12, 34, 57), (12 << 11) | (34 << 5) | 28);

  struct tm local =
      dos::BrokenDownTime(dos::MakeDosDate(2107, 12, 31), dos::MakeDosTime(23, 59, 58));
  EXPECT_EQ(local.tm_year, 207);
  EXPECT_EQ(local.tm_mon, 11);
  EXPECT_EQ(local.tm_mday, 31);
  EXPECT_EQ(local.tm_hour, 23);
  EXPECT_EQ(local.tm_min, 59);
  EXPECT_EQ(local.tm_sec, 58);
  EXPECT_EQ(local.tm_isdst, -1);
}

}  // namespace
