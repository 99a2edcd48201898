/*
 * Looks for a bare file name as typed, then in the mapped program folder, and falls back to the
 * typed name when neither holds it.
 */
#include "help/help_location.h"

#include <cstdint>

#include "platform/process/process.h"
#include "platform/services/dos.h"

namespace guida {

namespace {

bool IsFile(const std::string& path) {
  uint8_t attribute = 0;
  return dos::GetAttributes(path.c_str(), attribute) == 0 && (attribute & dos::kAttrDirectory) == 0;
}

}  // namespace

std::string LocateHelpFile(const std::string& typed) {
  if (typed.empty() || typed.find_first_of(":\\/") != std::string::npos) return typed;
  if (IsFile(typed)) return typed;
  int letter = dos::MapProgramFolder();
  if (letter < 0) return typed;
  // The drive letter is counted from 0 for A, so 25 gives "Z:\".
  std::string installed = std::string(1, static_cast<char>('A' + letter)) + ":\\" + typed;
  return IsFile(installed) ? installed : typed;
}

}  // namespace guida
