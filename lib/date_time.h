#pragma once

// Date-and-time expressions and day arithmetic (day 0 is 1 January 1980).

#include <cstdint>

/// Parses a date-and-time expression at `cursor` into a DosDateTime. Returns 1 and advances
/// the cursor past what it used, or 0 and leaves the cursor alone.
[[nodiscard]] int ParseDateTime(const char*& cursor, uint32_t& result);
[[nodiscard]] int ParseDateTime(char*& cursor, uint32_t& result);

/// Days from 1 January 1980 to the date (`year` is the year minus 1980).
[[nodiscard]] int DayNumber(int month, int day, int year);

/// The inverse of DayNumber.
void DateFromDayNumber(int dayNumber, int& month, int& day, int& year);
