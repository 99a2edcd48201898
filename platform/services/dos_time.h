#pragma once

// DOS dates and times (local time, two-second steps) and host times.

#include <cstdint>
#include <ctime>

namespace dos {

/// The DOS date and time of the host time `t` in local time, clamped to the DOS range
/// 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
void DosStampFromTime(time_t t, uint16_t& date, uint16_t& time);

/// The host time of a DOS date and time read as local time.
time_t TimeFromDosStamp(uint16_t date, uint16_t time);

/// A DOS date from its parts (year 1980 .. 2107).
inline uint16_t MakeDosDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

/// A DOS time from its parts (seconds in two-second steps).
inline uint16_t MakeDosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

}  // namespace dos
