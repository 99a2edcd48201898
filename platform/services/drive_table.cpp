#include "platform/services/drive_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/fat/image_drive.h"
#include "platform/host/host_drive.h"
#include "platform/services/dos_path.h"

namespace dos {

namespace {

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

bool ReadOption(std::string name, DriveOptions& options) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "remote") return options.remote = true;
  if (name == "netware") return options.netware = true;
  if (name == "dosrename") return options.dosrename = true;
  if (name == "upper") return options.upper = true;
  return false;
}

bool ReadDriveEntry(const std::string& entry, PlatformState& state, std::string& problem) {
  std::string where = "TESSARY_DRIVES: entry " + Quoted(entry);
  if (entry.size() < 3 || entry[1] != '=' || !std::isalpha(static_cast<unsigned char>(entry[0]))) {
    problem = where + " is not of the form X=PATH[,OPTION...]";
    return false;
  }
  int letter = std::toupper(static_cast<unsigned char>(entry[0])) - 'A';
  DriveSlot& slot = state.drives[static_cast<size_t>(letter)];
  if (slot.drive) {
    problem = where + ": drive " + static_cast<char>('A' + letter) + ": is given twice";
    return false;
  }
  std::vector<std::string> parts = Split(std::string_view(entry).substr(2), ',');
  const std::string& path = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) {
    if (ReadOption(parts[i], slot.options)) continue;
    problem = where + ": unknown option " + Quoted(parts[i]) +
              " (known: remote, netware, dosrename, upper)";
    return false;
  }
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    problem = where + ": " + (path.empty() ? "no path" : path + " does not exist");
    return false;
  }
  std::string reason;
  if (S_ISREG(st.st_mode)) {
    slot.drive = OpenImageDrive(path, slot.options, reason);
  } else if (S_ISDIR(st.st_mode)) {
    slot.drive = HostDrive::Open(path, slot.options, reason);
  } else {
    reason = path + " is neither a directory nor a disk image";
  }
  if (!slot.drive) problem = where + ": " + reason;
  return slot.drive != nullptr;
}

// The given drives take their letters first, so that an entry for the same letter is refused.
void PlaceGivenDrives(std::vector<GivenDrive>& given, PlatformState& state) {
  for (GivenDrive& each : given) {
    int letter = std::toupper(static_cast<unsigned char>(each.letter)) - 'A';
    DriveSlot& slot = state.drives[static_cast<size_t>(letter)];
    slot.drive = std::move(each.drive);
    slot.options = each.options;
  }
  if (!given.empty())
    state.currentDrive = std::toupper(static_cast<unsigned char>(given.front().letter)) - 'A';
}

bool ReadDrives(const PlatformSettings& settings, std::vector<GivenDrive>& given,
                PlatformState& state, std::string& problem) {
  PlaceGivenDrives(given, state);
  if (!settings.drives && !given.empty()) return true;
  std::string text = settings.drives.value_or("C=/");
  bool any = false;
  for (const std::string& entry : Split(text, ';')) {
    if (entry.empty()) continue;
    if (!ReadDriveEntry(entry, state, problem)) return false;
    if (!any) state.currentDrive = std::toupper(static_cast<unsigned char>(entry[0])) - 'A';
    any = true;
  }
  if (!any && given.empty()) problem = "TESSARY_DRIVES: " + Quoted(text) + " names no drive";
  return any || !given.empty();
}

// The drive whose host root holds the working directory, at the directory below that root.
void FindWorkingDirectory(PlatformState& state) {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return;
  std::string relative;
  int drive = DriveHolding(state, cwd, relative);
  if (drive < 0) return;
  DriveSlot& slot = state.drives[static_cast<size_t>(drive)];
  DrivePath path;
  if (slot.drive->DosPathOf(relative, path) != 0) path.clear();
  state.currentDrive = drive;
  slot.current = path;
}

bool ReadCurrent(const PlatformSettings& settings, PlatformState& state, std::string& problem) {
  if (!settings.current) {
    FindWorkingDirectory(state);
    return true;
  }
  const std::string& text = *settings.current;
  std::string where = "TESSARY_CURRENT: " + Quoted(text);
  if (text.size() < 2 || text[1] != ':' || !std::isalpha(static_cast<unsigned char>(text[0]))) {
    problem = where + " is not of the form X:\\PATH";
    return false;
  }
  int letter = std::toupper(static_cast<unsigned char>(text[0])) - 'A';
  DriveSlot& slot = state.drives[static_cast<size_t>(letter)];
  if (!slot.drive) {
    problem = where + ": drive " + static_cast<char>('A' + letter) + ": is not in TESSARY_DRIVES";
    return false;
  }
  DrivePath path;
  bool wild = false;
  if (ResolveComponents(std::string_view(text).substr(2), path, false, wild) != 0) {
    problem = where + ": not a valid DOS path";
    return false;
  }
  if (!path.empty()) {
    DirEntry entry;
    if (slot.drive->Lookup(path, entry) != 0 || !(entry.attribute & kAttrDirectory)) {
      problem = where + ": no such directory";
      return false;
    }
  }
  state.currentDrive = letter;
  slot.current = path;
  return true;
}

bool ReadVersion(const PlatformSettings& settings, PlatformState& state, std::string& problem) {
  if (!settings.dosVersion) return true;
  const std::string& text = *settings.dosVersion;
  size_t dot = text.find('.');
  std::string major = text.substr(0, dot);
  std::string minor = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (!AllDigits(major) || major.size() > 2 || minor.size() != 2 || !AllDigits(minor)) {
    problem = "TESSARY_DOS_VERSION: " + Quoted(text) + " is not a version M.NN";
    return false;
  }
  state.version = {std::atoi(major.c_str()), std::atoi(minor.c_str())};
  return true;
}

bool ReadMemory(const PlatformSettings& settings, PlatformState& state, std::string& problem) {
  state.memoryBytes = kDefaultMemoryBytes;
  if (!settings.memory) return true;
  const std::string& text = *settings.memory;
  if (!AllDigits(text) || text.size() > 15) {
    problem = "TESSARY_MEMORY: " + Quoted(text) + " is not a number of bytes";
    return false;
  }
  state.memoryBytes = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

bool IsCalendarDate(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool ReadDate(const PlatformSettings& settings, PlatformState& state, std::string& problem) {
  if (!settings.date) return true;
  const std::string& text = *settings.date;
  std::vector<std::string> parts = Split(text, '-');
  bool shaped = parts.size() == 3 && parts[0].size() == 4 && parts[1].size() == 2 &&
                parts[2].size() == 2 && AllDigits(parts[0]) && AllDigits(parts[1]) &&
                AllDigits(parts[2]);
  SystemDate date;
  if (shaped)
    date = {std::atoi(parts[0].c_str()), std::atoi(parts[1].c_str()), std::atoi(parts[2].c_str())};
  if (!shaped || !IsCalendarDate(date.year, date.month, date.day)) {
    problem = "TESSARY_DATE: " + Quoted(text) + " is not a date YYYY-MM-DD from 1980 to 2107";
    return false;
  }
  state.date = date;
  return true;
}

}  // namespace

PlatformState& Platform() {
  static PlatformState state;
  return state;
}

DriveSlot* FindDrive(int drive) {
  if (drive < 0 || drive >= 26) return nullptr;
  DriveSlot& slot = Platform().drives[static_cast<size_t>(drive)];
  return slot.drive ? &slot : nullptr;
}

int DriveHolding(const PlatformState& state, const std::string& hostPath, std::string& relative) {
  int best = -1;
  size_t bestLength = 0;
  for (int d = 0; d < 26; ++d) {
    const Drive* drive = state.drives[static_cast<size_t>(d)].drive.get();
    std::string root = drive ? drive->HostRoot() : "";
    if (root.empty()) continue;
    bool holds = root == "/" || hostPath == root || hostPath.rfind(root + "/", 0) == 0;
    if (!holds || (best >= 0 && root.size() <= bestLength)) continue;
    best = d, bestLength = root.size();
    relative = hostPath.substr(root == "/" ? 1 : root.size());
  }
  return best;
}

bool ReadSettings(const PlatformSettings& settings, std::vector<GivenDrive> given,
                  PlatformState& state, std::string& problem) {
  return ReadDrives(settings, given, state, problem) && ReadCurrent(settings, state, problem) &&
         ReadVersion(settings, state, problem) && ReadMemory(settings, state, problem) &&
         ReadDate(settings, state, problem);
}

}  // namespace dos
