/*
 * Turns a typed weekday or date, with an optional time, into one 32-bit DOS value, and converts
 * dates to day numbers and back. Parsing works on a copy of the cursor that each helper advances;
 * the caller's cursor moves only once every part has passed. Today's date fills in what is not
 * typed. A weekday is resolved by stepping back in day numbers, so the parser relies on the same
 * arithmetic that callers can use directly.
 */
#include "lib/date_time.h"

#include <cctype>

#include "lib/selection.h"
#include "platform/services/dos.h"
#include "platform/services/dos_time.h"

namespace {

constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int kLongestDay[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kLengthFromMarch[12] = {31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 31, 29};
// Days by which counting 31 for each month since March overshoots: before May that is 62 - 61 = 1.
constexpr int kDayCorrection[12] = {0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4};

struct Weekday {
  const char* name;
  int minimum;
  // The day number modulo 7; day 0, 1 January 1980, was a Tuesday.
  int index;
};

// Tried in this order; the minimum lengths make T and S alone ambiguous, hence invalid.
constexpr Weekday kWeekdays[] = {{"TUESDAY", 2, 0}, {"WEDNESDAY", 1, 1}, {"THURSDAY", 2, 2},
                                 {"FRIDAY", 1, 3},  {"SATURDAY", 2, 4},  {"SUNDAY", 2, 5},
                                 {"MONDAY", 1, 6}};

struct Date {
  int month;
  int day;
  int year;  // minus 1980
};

bool IsDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

/// One digit, and a second one if present; false when no digit stands at the cursor.
[[nodiscard]] bool ReadOneOrTwoDigits(const char*& p, int& value) {
  if (!IsDigit(*p)) return false;
  value = *p++ - '0';
  if (IsDigit(*p)) value = value * 10 + (*p++ - '0');
  return true;
}

Date Today() {
  dos::SystemDate today = dos::GetSystemDate();
  return {today.month, today.day, today.year - 1980};
}

[[nodiscard]] bool ParseWeekday(const char*& p, Date& date) {
  const Weekday* found = nullptr;
  for (const Weekday& weekday : kWeekdays) {
    if (MatchKeyword(weekday.name, p, weekday.minimum)) {
      found = &weekday;
      break;
    }
  }
  if (found == nullptr) return false;
  int d = DayNumber(date.month, date.day, date.year);
  // Days back to the latest such weekday, today included: on a Thursday (2), FRIDAY (3) gives 2 +
  // 7 - 3 = 6, and THURSDAY gives 7, reduced to 0.
  int back = d % 7 + 7 - found->index;
  if (back >= 7) back -= 7;
  DateFromDayNumber(back < d ? d - back : 0, date.month, date.day, date.year);
  return true;
}

bool IsDateSeparator(char c) {
  return c == '-' || c == '/';
}

[[nodiscard]] bool ParseDate(const char*& p, Date& date) {
  if (*p == ':' || *p == '=') ++p;
  int month = 0;
  int day = 0;
  if (!ReadOneOrTwoDigits(p, month) || !IsDateSeparator(*p++)) return false;
  if (!ReadOneOrTwoDigits(p, day)) return false;
  int year = date.year;
  if (IsDateSeparator(*p)) {
    if (!IsDigit(p[1]) || !IsDigit(p[2])) return false;
    int twoDigits = (p[1] - '0') * 10 + (p[2] - '0');
    // 80 to 99 mean 1980 to 1999 and 00 to 79 mean 2000 to 2079, so 95 gives 15 and 24 gives 44.
    year = twoDigits >= 80 ? twoDigits - 80 : twoDigits + 20;
    p += 3;
  }
  if (month < 1 || month > 12 || day < 1 || day > kLongestDay[month - 1]) return false;
  if (year == 0 || IsDigit(*p)) return false;
  if (month == 2 && day == 29 && year % 4 != 0) return false;
  date = {month, day, year};
  return true;
}

/// The optional time; false only for a time that is started but malformed or out of range.
[[nodiscard]] bool ParseTime(const char*& p, uint16_t& time) {
  if (*p == ':') ++p;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  // No digit means that no time was given, and the caller's midnight stays.
  if (!ReadOneOrTwoDigits(p, hours)) return true;
  if (*p++ != ':' || !ReadOneOrTwoDigits(p, minutes)) return false;
  if (*p == ':') {
    ++p;
    if (!ReadOneOrTwoDigits(p, seconds)) return false;
  }
  if (hours > 23 || minutes > 59 || seconds > 59) return false;
  time = dos::MakeDosTime(hours, minutes, seconds);
  return true;
}

bool ContainsDateSeparator(const char* p) {
  for (; *p != '\0'; ++p)
    if (IsDateSeparator(*p)) return true;
  return false;
}

}  // namespace

int ParseDateTime(const char*& cursor, uint32_t& result) {
  const char* p = cursor;
  Date date = Today();
  uint16_t time = 0;
  if ((*p == ':' || *p == '=') && std::isalpha(static_cast<unsigned char>(p[1]))) {
    ++p;
    if (!ParseWeekday(p, date)) return 0;
  } else if (ContainsDateSeparator(p) && !ParseDate(p, date)) {
    return 0;
  }
  if (!ParseTime(p, time)) return 0;
  uint32_t dosDate = dos::MakeDosDate(date.year + 1980, date.month, date.day);
  result = dosDate << 16 | time;
  cursor = p;
  return 1;
}

int ParseDateTime(char*& cursor, uint32_t& result) {
  const char* p = cursor;
  int parsed = ParseDateTime(p, result);
  // Moves by distance, which avoids casting away const; after a failure p has not moved.
  cursor += p - cursor;
  return parsed;
}

int DayNumber(int month, int day, int year) {
  // In January and February this year's leap day is still ahead: year 4 counts 1 leap day there
  // and 2 from March on.
  int leapDays = month <= 2 ? (year + 3) / 4 : (year + 4) / 4;
  return 365 * year + leapDays + kDaysBeforeMonth[month - 1] + day - 1;
}

void DateFromDayNumber(int dayNumber, int& month, int& day, int& year) {
  int rest = dayNumber + 1401;  // from 1 March 1976, a four-year cycle ending in a leap day
  int cycle = rest / 1461;
  rest %= 1461;
  // Day 1460 is the leap day that ends the cycle; dividing would give a fifth year.
  int yearInCycle = rest == 1460 ? 3 : rest / 365;
  rest -= 365 * yearInCycle;
  int estimate = rest / 31;
  // Months taken as 31 days can land one month early: rest 61 gives estimate 1 and day 30, past
  // April's 0 to 29, so it becomes 1 May.
  day = rest % 31 + kDayCorrection[estimate];
  if (day >= kLengthFromMarch[estimate]) {
    day -= kLengthFromMarch[estimate];
    ++estimate;
  }
  month = estimate + 3;
  if (month > 12) {
    month -= 12;
    ++yearInCycle;
  }
  year = 4 * (cycle - 1) + yearInCycle;
  day += 1;
}
