#include "platform/terminal/escape_sequence.h"

namespace dos {

namespace {

constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;
constexpr uint8_t kScanHome = 0x47, kScanEnd = 0x4F, kScanPageUp = 0x49, kScanPageDown = 0x51;
constexpr uint8_t kScanInsert = 0x52, kScanDelete = 0x53, kScanF1 = 0x3B, kScanF6 = 0x40;
// An X10 mouse report: ESC [ M and three bytes of button and position.
constexpr std::string_view kMouseReport = "[M";
constexpr size_t kMouseReportLength = 5;

bool IsFinal(char c) {
  return c >= 0x40 && c <= 0x7E;
}

/// Arrows, Home and End by the final letter of a CSI or SS3 sequence.
uint8_t LetterScan(char final) {
  switch (final) {
    case 'A':
      return kScanUp;
    case 'B':
      return kScanDown;
    case 'C':
      return kScanRight;
    case 'D':
      return kScanLeft;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    default:
      return 0;
  }
}

/// The keys of ESC [ n ~ (n, then any modifiers after a `;`).
uint8_t TildeScan(int n) {
  switch (n) {
    case 1:
    case 7:
      return kScanHome;
    case 2:
      return kScanInsert;
    case 3:
      return kScanDelete;
    case 4:
    case 8:
      return kScanEnd;
    case 5:
      return kScanPageUp;
    case 6:
      return kScanPageDown;
    default:
      break;
  }
  if (n >= 11 && n <= 15) return static_cast<uint8_t>(kScanF1 + n - 11);
  if (n >= 17 && n <= 21) return static_cast<uint8_t>(kScanF6 + n - 17);
  return 0;
}

/// The first number of a parameter list, or -1 when there is none.
int FirstNumber(std::string_view parameters) {
  int n = -1;
  for (char c : parameters) {
    if (c < '0' || c > '9') break;
    n = (n < 0 ? 0 : n * 10) + (c - '0');
    if (n > 9999) return -1;
  }
  return n;
}

}  // namespace

bool SequenceComplete(std::string_view rest) {
  if (rest.empty()) return false;
  if (rest[0] != '[' && rest[0] != 'O') return true;  // Alt with a key
  if (rest.size() < 2) return false;
  if (rest.substr(0, 2) == kMouseReport) return rest.size() == kMouseReportLength;
  if (rest.substr(0, 2) == "[[") return rest.size() == 3;  // F1-F5 of the Linux console
  return IsFinal(rest.back()) && rest.size() >= 2;
}

uint8_t SequenceScan(std::string_view rest) {
  if (rest.size() < 2 || (rest[0] != '[' && rest[0] != 'O')) return 0;
  if (rest.substr(0, 2) == kMouseReport) return 0;
  if (rest.substr(0, 2) == "[[")
    return rest[2] >= 'A' && rest[2] <= 'E' ? static_cast<uint8_t>(kScanF1 + rest[2] - 'A') : 0;
  char final = rest.back();
  std::string_view parameters = rest.substr(1, rest.size() - 2);
  // Private parameters (`<` of a mouse report, `?` of a mode report) belong to no key.
  if (parameters.find_first_of("<=>?") != std::string_view::npos) return 0;
  if (rest[0] == 'O') {
    if (final >= 'P' && final <= 'S') return static_cast<uint8_t>(kScanF1 + final - 'P');
    return LetterScan(final);
  }
  if (final == '~') return TildeScan(FirstNumber(parameters));
  if (final == 'P' || final == 'Q' || final == 'R' || final == 'S')
    return parameters.empty() || parameters.substr(0, 2) == "1;"
               ? static_cast<uint8_t>(kScanF1 + final - 'P')
               : 0;
  return LetterScan(final);
}

bool OpensPaste(std::string_view rest) {
  return rest == "[200~";
}

}  // namespace dos
