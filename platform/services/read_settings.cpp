// The settings that StartPlatform reads (TESSARY_DRIVES and the others), each checked into the
// state of the running program.

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/services/code_page.h"
#include "platform/services/dos_path.h"
#include "platform/services/drive_table.h"

namespace dos {

namespace {

// Empty parts are kept, so the result has at least one part: "" gives one empty part and
// "1994--05" gives three, the middle one empty. ReadDate relies on this to refuse a doubled or
// trailing separator.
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

// An empty text is refused, so a variable that is set but empty does not pass for the number 0.
// The callers limit the length themselves before they convert.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The given drives take their letters first, so that an entry for the same letter is refused.
void PlaceGivenDrives(std::vector<GivenDrive>& given, PlatformState& state) {
  // Only the drive is moved out of each element; its letter stays readable, which the choice of
  // the current drive after the loop needs. The letter must be A to Z in either case, as it
  // becomes the index unchecked: 'c' gives 2.
  for (GivenDrive& each : given) {
    int letter = std::toupper(static_cast<unsigned char>(each.letter)) - 'A';
    DriveSlot& slot = state.drives[static_cast<size_t>(letter)];
    slot.drive = std::move(each.drive);
    slot.options = each.options;
  }
  if (!given.empty())
    state.currentDrive = std::toupper(static_cast<unsigned char>(given.front().letter)) - 'A';
}

// With nothing configured, C: is the directory the program was started in.
DriveEntry WorkingDirectoryEntry() {
  char cwd[PATH_MAX];
  DriveEntry entry;
  // Letters count from 0 here, so 2 is C:.
  entry.letter = 2;
  entry.path = getcwd(cwd, sizeof cwd) ? cwd : ".";
  // Written as a configured entry would be, so that a message that quotes the entry's text reads
  // the same for this one.
  entry.text = "C=" + entry.path;
  entry.source = "the working directory";
  return entry;
}

// The configured drives, opened on their first use.
bool ReadDrives(const PlatformSettings& settings, std::vector<GivenDrive>& given,
                PlatformState& state, std::string& problem) {
  PlaceGivenDrives(given, state);
  // Given drives with TESSARY_DRIVES unset are the whole table: ReadDriveEntries is not called,
  // and the first given drive stays current.
  if (!settings.drives && !given.empty()) return true;
  std::vector<DriveEntry> entries;
  if (!ReadDriveEntries(settings, entries, problem)) return false;
  if (entries.empty() && given.empty()) entries.push_back(WorkingDirectoryEntry());
  // The first configured entry takes over as current drive from the first given one. ReadCurrent
  // may still change it afterwards.
  if (!entries.empty()) state.currentDrive = entries.front().letter;
  for (DriveEntry& entry : entries) {
    DriveSlot& slot = state.drives[static_cast<size_t>(entry.letter)];
    // PlaceGivenDrives has filled slot.drive for the given letters, while an entry fills only
    // slot.entry and leaves the opening to OpenSlot.
    if (slot.drive) {
      problem = entry.source + ": entry " + Quoted(entry.text) + ": drive " +
                static_cast<char>('A' + entry.letter) + ": is given twice";
      return false;
    }
    // The options are copied before the move below, which leaves the entry's contents unspecified.
    slot.options = entry.options;
    slot.entry = std::move(entry);
  }
  return true;
}

// The drive whose host root holds the working directory, at the directory below that root.
void FindWorkingDirectory(PlatformState& state) {
  char cwd[PATH_MAX];
  // Without a working directory, or with one that no drive holds, the function changes nothing and
  // the drive that ReadDrives chose stays current.
  if (!getcwd(cwd, sizeof cwd)) return;
  std::string relative;
  int drive = DriveHolding(state, cwd, relative);
  if (drive < 0) return;
  DriveSlot& slot = state.drives[static_cast<size_t>(drive)];
  DrivePath path;
  // A directory that has no DOS path still selects its drive, but at the root, which is the empty
  // path.
  if (slot.drive->DosPathOf(relative, path) != 0) path.clear();
  state.currentDrive = drive;
  slot.current = path;
}

// Needs the drive table that ReadDrives fills. Unset, the current directory follows the host's
// working directory; set, it must name a configured drive.
bool ReadCurrent(const PlatformSettings& settings, PlatformState& state, std::string& problem) {
  if (!settings.current) {
    FindWorkingDirectory(state);
    return true;
  }
  const std::string& text = *settings.current;
  std::string where = "TESSARY_CURRENT: " + Quoted(text);
  // The length is tested first, so that both characters exist when they are read. "C:" alone
  // passes and leaves an empty text after the colon.
  if (text.size() < 2 || text[1] != ':' || !std::isalpha(static_cast<unsigned char>(text[0]))) {
    problem = where + " is not of the form X:\\PATH";
    return false;
  }
  int letter = std::toupper(static_cast<unsigned char>(text[0])) - 'A';
  DriveSlot& slot = state.drives[static_cast<size_t>(letter)];
  if (!slot.Configured()) {
    problem = where + ": drive " + static_cast<char>('A' + letter) + ": is not configured";
    return false;
  }
  DrivePath path;
  bool wild = false;
  if (ResolveComponents(std::string_view(text).substr(2), path, false, wild) != 0) {
    problem = where + ": not a valid DOS path";
    return false;
  }
  // A drive that is not ready now is checked when it is used.
  if (!path.empty() && OpenSlot(state.openDrive, slot, false) == 0) {
    DirEntry entry;
    // OpenSlot has succeeded here, so slot.drive is set. A missing name and a name that is a file
    // are refused alike.
    if (slot.drive->Lookup(path, entry) != 0 || !(entry.attribute & kAttrDirectory)) {
      problem = where + ": no such directory";
      return false;
    }
  }
  // Assigned only after the checks, so a refused value leaves the current drive and its directory
  // as they were.
  state.currentDrive = letter;
  slot.current = path;
  return true;
}

// The minor part must have two digits: "6.22" gives 6 and 22, while "5" and "3.3" are refused. A
// second dot falls into the minor part and fails there. At most two digits a side keep atoi in
// range.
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
  // Set before the variable is looked at, so the default stands when it is unset.
  state.memoryBytes = kDefaultMemoryBytes;
  if (!settings.memory) return true;
  const std::string& text = *settings.memory;
  // Fifteen digits are at most 999999999999999, far below the limit of 64 bits, so strtoull cannot
  // overflow. An empty value is refused.
  if (!AllDigits(text) || text.size() > 15) {
    problem = "TESSARY_MEMORY: " + Quoted(text) + " is not a number of bytes";
    return false;
  }
  state.memoryBytes = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

// Selected at once: the names of the drives are read in it while the settings are read.
bool ReadCodePage(const PlatformSettings& settings, std::string& problem) {
  // Unset and empty both select the default page here, whereas an empty version, memory size or
  // date is refused.
  std::string text = settings.codePage.value_or("");
  if (text.empty()) return SelectCodePage(kDefaultCodePage);
  // Anything but one to four digits becomes 0, which keeps atoi in range and leaves the decision
  // to SelectCodePage.
  int page = AllDigits(text) && text.size() <= 4 ? std::atoi(text.c_str()) : 0;
  if (SelectCodePage(page)) return true;
  problem = "TESSARY_CODEPAGE: " + Quoted(text) + " is not a code page the suite knows (437, 850)";
  return false;
}

bool IsCalendarDate(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes kDays. The years are those that the seven-bit year of a
  // FAT date can hold, 1980 + 127 = 2107.
  if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1) return false;
  // 2000 is a leap year through the rule of 400, while 2100 is none, so 2100-02-29 is refused.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool ReadDate(const PlatformSettings& settings, PlatformState& state, std::string& problem) {
  if (!settings.date) return true;
  const std::string& text = *settings.date;
  std::vector<std::string> parts = Split(text, '-');
  // The count is tested first, so the three parts exist when they are read. "1994-2-5" fails on
  // the two-digit month. An unshaped text leaves `date` unconverted, and the check below stops at
  // !shaped before reading it.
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

// Stops at the first setting that is refused, with `problem` describing it; `state` then keeps
// what the earlier readers stored. `given` is taken by value because its drives are moved into the
// state.
bool ReadSettings(const PlatformSettings& settings, std::vector<GivenDrive> given,
                  DriveOpener openDrive, PlatformState& state, std::string& problem) {
  // Stored before the readers run, because ReadCurrent opens a drive through it. The order below
  // matters too: the code page comes before the drives, and the drives before the current
  // directory.
  state.openDrive = openDrive;
  return ReadCodePage(settings, problem) && ReadDrives(settings, given, state, problem) &&
         ReadCurrent(settings, state, problem) && ReadVersion(settings, state, problem) &&
         ReadMemory(settings, state, problem) && ReadDate(settings, state, problem);
}

}  // namespace dos
