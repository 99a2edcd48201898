/*
 * Formats a directory entry as one fixed-column line and groups numbers with commas. Numbers are
 * built backwards from the end of one static buffer, so a result lasts only until the next
 * grouping call.
 */
#include "lib/listing.h"

#include <cstdio>

#include "lib/walker.h"
#include "platform/services/dos_time.h"
#include "platform/services/shown_text.h"

namespace {

// Room for the largest 64-bit value with its commas (26 characters) and the terminator.
char groupBuffer[32];

constexpr int kLargestPaddedWidth = 15;
constexpr uint8_t kDirectoryBit = 0x10;

char* GroupInto(uint64_t value) {
  char* p = groupBuffer + sizeof groupBuffer - 1;
  *p = '\0';
  int digits = 0;
  do {
    // The comma is put in just before the digit that opens a new group, so 999 gets none and 1000
    // becomes 1,000. The loop runs at least once, which gives 0 its digit.
    if (digits > 0 && digits % 3 == 0) *--p = ',';
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
    ++digits;
  } while (value != 0);
  return p;
}

}  // namespace

const char* GroupDigits(uint64_t value) {
  return GroupInto(value);
}

// The width is capped at 15 and never cuts a number. Width 13 fills to 12 characters, so 1234567
// becomes three blanks and 1,234,567.
const char* GroupDigitsPadded(uint64_t value, int width) {
  if (width > kLargestPaddedWidth) width = kLargestPaddedWidth;
  char* p = GroupInto(value);
  const char* end = groupBuffer + sizeof groupBuffer - 1;
  while (end - p < width - 1) *--p = ' ';
  return p;
}

void PrintListingLine(const FoundEntry& entry, const char* suffix) {
  if (entry.attribute & kDirectoryBit) {
    char name[sizeof entry.name + 1];
    std::snprintf(name, sizeof name, "%s\\", dos::ShownText(entry.name).c_str());
    std::printf("%-14s%s", name, "    <DIR>   ");
  } else {
    std::printf("%-13s %s", dos::ShownText(entry.name).c_str(), GroupDigitsPadded(entry.size, 13));
  }
  dos::DosDateParts day = dos::SplitDosDate(entry.date);
  dos::DosTimeParts clock = dos::SplitDosTime(entry.time);
  std::printf(" %2d-%02d-%02d  %2d:%02d:%02d", day.month, day.day, day.year % 100, clock.hour,
              clock.minute, clock.second);
  auto letter = [&](uint8_t bit, char c) { return (entry.attribute & bit) ? c : ' '; };
  std::printf(" %c%c%c%c%c%s", letter(0x20, 'A'), letter(0x08, 'V'), letter(0x04, 'S'),
              letter(0x02, 'H'), letter(0x01, 'R'), suffix);
}
