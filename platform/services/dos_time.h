#pragma once

// DOS dates and times (local time, two-second steps) and host times: the one place that packs
// and unpacks their bit fields.

#include <cstdint>
#include <ctime>

namespace dos {

/// The DOS date and time of the host time `t` in local time, clamped to the DOS range
/// 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
void DosStampFromTime(time_t t, uint16_t& date, uint16_t& time);

/// A DOS date and time as the C library's broken-down local time, daylight saving left for
/// mktime to find (tm_isdst -1).
struct tm BrokenDownTime(uint16_t date, uint16_t time);

/// The host time of a DOS date and time read as local time.
time_t TimeFromDosStamp(uint16_t date, uint16_t time);

/// A DOS date apart, as stored (not checked): year 1980 .. 2107, month and day.
struct DosDateParts {
  int year;
  int month;
  int day;
};

/// A DOS time apart, as stored (not checked): hour, minute and an even second.
struct DosTimeParts {
  int hour;
  int minute;
  int second;
};

/// A DOS date from its parts (year 1980 .. 2107).
constexpr uint16_t MakeDosDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

/// A DOS time from its parts (seconds in two-second steps).
constexpr uint16_t MakeDosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

/// The parts of a DOS date.
constexpr DosDateParts SplitDosDate(uint16_t date) {
  return {1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F};
}

/// The parts of a DOS time; DOS stores the seconds halved.
constexpr DosTimeParts SplitDosTime(uint16_t time) {
  return {time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2};
}

}  // namespace dos
