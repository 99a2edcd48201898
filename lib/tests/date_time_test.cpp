/*
 * Checks date parsing and day-number arithmetic against stamps packed independently by Stamp. The
 * parsing tests fix the platform date, because a missing date or year and the weekday names are
 * resolved from it. They check the cursor as well as the value, since a caller relies on it to
 * detect leftover text.
 */
#include "lib/date_time.h"

#include <gtest/gtest.h>

#include "lib/tests/lib_fixture.h"

namespace {

// Packs the date into the high word and the time into the low one. Seconds are stored halved, so
// 23:59:59 comes back as 23:59:58; years start at 1980.
uint32_t Stamp(int year, int month, int day, int hours = 0, int minutes = 0, int seconds = 0) {
  uint32_t date = static_cast<uint32_t>((year - 1980) * 512 + month * 32 + day);
  return date << 16 | static_cast<uint32_t>(hours * 2048 + minutes * 32 + seconds / 2);
}

class ParseDateTimeTest : public testing::Test {
 protected:
  // Monday, 11 January 1993.
  void SetUp() override { lib_testing::StartPlatformWith("C=/tmp", "", "1993-01-11"); }
};

// A time alone takes today's date and a date alone means midnight. Years below 80 belong to the
// next century, so 79 is 2079. A weekday means its latest occurrence up to today: on this Monday,
// `:M` is the 11th and `:TU` the 5th. `=12:00` succeeds without consuming anything.
TEST_F(ParseDateTimeTest, AcceptedValues) {
  struct Case {
    const char* text;
    uint32_t stamp;
    const char* rest;
  } cases[] = {
      {"", Stamp(1993, 1, 11), ""},
      {":", Stamp(1993, 1, 11), ""},
      {":14:30", Stamp(1993, 1, 11, 14, 30), ""},
      {"12:00", Stamp(1993, 1, 11, 12), ""},
      {":1-15", Stamp(1993, 1, 15), ""},
      {":1-15-93", Stamp(1993, 1, 15), ""},
      {"=1-15-93", Stamp(1993, 1, 15), ""},
      {"1-15-93", Stamp(1993, 1, 15), ""},
      {":1-15-93:14:30", Stamp(1993, 1, 15, 14, 30), ""},
      {":2-29-92", Stamp(1992, 2, 29), ""},
      {":1-15-81", Stamp(1981, 1, 15), ""},
      {":1-1-00", Stamp(2000, 1, 1), ""},
      {":12-31-79", Stamp(2079, 12, 31), ""},
      {":1-5:12:00", Stamp(1993, 1, 5, 12), ""},
      {":8:5", Stamp(1993, 1, 11, 8, 5), ""},
      {":23:59:59", Stamp(1993, 1, 11, 23, 59, 58), ""},
      {":1-15-93:", Stamp(1993, 1, 15), ""},
      {"=12:00", Stamp(1993, 1, 11), "=12:00"},
      {":MONX", Stamp(1993, 1, 11), "X"},
      {":M", Stamp(1993, 1, 11), ""},
      {":TU", Stamp(1993, 1, 5), ""},
      {":W", Stamp(1993, 1, 6), ""},
      {":TH", Stamp(1993, 1, 7), ""},
      {":FRIDAY:8:00", Stamp(1993, 1, 8, 8), ""},
      {"=SA", Stamp(1993, 1, 9), ""},
      {":SU", Stamp(1993, 1, 10), ""},
      {":SUNDAY", Stamp(1993, 1, 10), ""},
  };
  for (const Case& c : cases) {
    const char* cursor = c.text;
    uint32_t result = 0;
    EXPECT_EQ(ParseDateTime(cursor, result), 1) << c.text;
    EXPECT_EQ(result, c.stamp) << c.text;
    EXPECT_STREQ(cursor, c.rest) << c.text;
  }
}

TEST_F(ParseDateTimeTest, RejectedValuesLeaveTheCursor) {
  const char* cases[] = {":2-29-93", ":2-30-92", ":4-31-93",  ":13-1-93", ":0-5-93", ":1-0-93",
                         ":1-15-80", ":1-5-9",   ":1-5-935",  ":1-155",   ":8",      ":24:00",
                         ":12:60",   ":12:30:",  ":12:30:60", ":T",       ":S",      ":X",
                         ":-5",      ":1-",      "::1-5"};
  for (const char* text : cases) {
    const char* cursor = text;
    // A value that no parse is expected to produce, so a write on the failure path would show.
    uint32_t result = 7;
    EXPECT_EQ(ParseDateTime(cursor, result), 0) << text;
    EXPECT_EQ(cursor, text) << text;
    EXPECT_EQ(result, 7u) << text;
  }
}

TEST_F(ParseDateTimeTest, WeekdayEarlyInTheRangeStopsAtDayZero) {
  // Wednesday, 2 January 1980: the latest Monday lies before day 0.
  lib_testing::StartPlatformWith("C=/tmp", "", "1980-01-02");
  // 2 January is day 1, and the Monday two days earlier would be day -1; the result is held at day
  // 0, 1 January 1980.
  const char* cursor = ":MONDAY";
  uint32_t result = 0;
  ASSERT_EQ(ParseDateTime(cursor, result), 1);
  EXPECT_EQ(result, Stamp(1980, 1, 1));
}

// Walks the calendar with a plain counter and checks both conversions against it. Years are
// counted from 1980, so they run from 0 to 99.
TEST(DayNumberTest, RoundTripOverEveryDayFrom1980To2079) {
  constexpr int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int expected = 0;
  for (int year = 0; year < 100; ++year) {
    for (int month = 1; month <= 12; ++month) {
      // Every fourth year suffices as the leap rule here, because 2000 is itself a leap year and
      // no other century year is in range.
      int length = kMonthLength[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
      for (int day = 1; day <= length; ++day, ++expected) {
        ASSERT_EQ(DayNumber(month, day, year), expected) << month << "-" << day << "-" << year;
        int m = 0, d = 0, y = 0;
        DateFromDayNumber(expected, m, d, y);
        // Folds the three parts into one number to compare them at once: 2-29 in year 12 becomes
        // 22912.
        ASSERT_EQ(m * 10000 + d * 100 + y, month * 10000 + day * 100 + year) << expected;
      }
    }
  }
  // 100 years of 365 days plus 25 leap days.
  EXPECT_EQ(expected, 36525);
}

}  // namespace
