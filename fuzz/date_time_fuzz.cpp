// Date and time expressions on random text: the parser must stop inside the text, and what it
// accepts must be a real date and time of the DOS range.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/date_time.h"
#include "platform/process/process.h"
#include "platform/services/dos_time.h"

namespace {

bool ValidDosDateTime(uint32_t value) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  dos::DosDateParts date = dos::SplitDosDate(static_cast<uint16_t>(value >> 16));
  dos::DosTimeParts time = dos::SplitDosTime(static_cast<uint16_t>(value));
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > kDays[date.month - 1])
    return false;
  return time.hour < 24 && time.minute < 60 && time.second < 60;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (dos::StartPlatform({.date = "1993-01-11"}) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const char* begin = text.c_str();
  const char* cursor = begin;
  uint32_t result = 0;
  int parsed = ParseDateTime(cursor, result);
  if (cursor < begin || cursor > begin + std::strlen(begin)) std::abort();
  if (parsed != 0 && !ValidDosDateTime(result)) std::abort();
  return 0;
}
