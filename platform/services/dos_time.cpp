#include "platform/services/dos_time.h"

namespace dos {

namespace {

// Local time conversion is costly next to a directory read, and the files of one directory
// are mostly stamped within minutes of each other: the broken-down time of a quarter hour
// (aligned in UTC, where every zone's offset changes) is kept and reused.
struct QuarterCache {
  time_t start = -1;
  struct tm local = {};
};

constexpr time_t kQuarter = 900;

bool LocalTime(time_t t, struct tm& out) {
  static QuarterCache cache;
  time_t start = t - ((t % kQuarter) + kQuarter) % kQuarter;
  if (start != cache.start) {
    struct tm first, last;
    time_t end = start + kQuarter - 1;
    if (!localtime_r(&start, &first) || !localtime_r(&end, &last)) return false;
    if (first.tm_gmtoff != last.tm_gmtoff || first.tm_mday != last.tm_mday) {
      cache.start = -1;
      return localtime_r(&t, &out) != nullptr;
    }
    cache.start = start;
    cache.local = first;
  }
  out = cache.local;
  int seconds = out.tm_hour * 3600 + out.tm_min * 60 + out.tm_sec + static_cast<int>(t - start);
  out.tm_hour = seconds / 3600;
  out.tm_min = seconds / 60 % 60;
  out.tm_sec = seconds % 60;
  return true;
}

}  // namespace

struct tm BrokenDownTime(uint16_t date, uint16_t time) {
  DosDateParts day = SplitDosDate(date);
  DosTimeParts clock = SplitDosTime(time);
  struct tm local = {};
  local.tm_year = day.year - 1900;
  local.tm_mon = day.month - 1;
  local.tm_mday = day.day;
  local.tm_hour = clock.hour;
  local.tm_min = clock.minute;
  local.tm_sec = clock.second;
  local.tm_isdst = -1;
  return local;
}

namespace {

void LocalStampFromTime(time_t t, uint16_t& date, uint16_t& time) {
  struct tm local;
  bool known = LocalTime(t, local);  // fails only for years beyond what `int` holds
  if (known ? local.tm_year + 1900 < 1980 : t < 0) {
    date = MakeDosDate(1980, 1, 1);
    time = 0;
    return;
  }
  if (!known || local.tm_year + 1900 > 2107) {
    date = MakeDosDate(2107, 12, 31);
    time = MakeDosTime(23, 59, 58);
    return;
  }
  date = MakeDosDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  time = MakeDosTime(local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace

void DosStampFromTime(time_t t, uint16_t& date, uint16_t& time) {
  // Neighbouring entries of a listing mostly share their time: the last stamp made is kept.
  static bool kept = false;
  static time_t keptTime = 0;
  static uint16_t keptDate = 0, keptClock = 0;
  if (kept && t == keptTime) {
    date = keptDate;
    time = keptClock;
    return;
  }
  LocalStampFromTime(t, date, time);
  keptTime = t;
  keptDate = date;
  keptClock = time;
  kept = true;
}

namespace {

time_t LocalFromDosStamp(uint16_t date, uint16_t time) {
  struct tm local = BrokenDownTime(date, time);
  // As mktime, without its look at the zone's file on every call: the offset is found through
  // the local time kept above, whose first conversion reads the zone once.
  time_t asUniversal = timegm(&local);
  time_t t = asUniversal;
  for (int step = 0; step < 2; ++step) {
    struct tm probe;
    if (!LocalTime(t, probe)) return mktime(&local);
    t = asUniversal - probe.tm_gmtoff;
  }
  return t;
}

}  // namespace

time_t TimeFromDosStamp(uint16_t date, uint16_t time) {
  // The files of a copied tree mostly share a handful of stamps: the last one is kept.
  static bool kept = false;
  static uint32_t keptStamp = 0;
  static time_t keptTime = 0;
  uint32_t stamp = uint32_t{date} << 16 | time;
  if (kept && stamp == keptStamp) return keptTime;
  keptTime = LocalFromDosStamp(date, time);
  keptStamp = stamp;
  kept = true;
  return keptTime;
}

}  // namespace dos
