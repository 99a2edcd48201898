/*
 * Turns the text that defines drives into DriveEntry records, or into one message saying what is
 * wrong. The text comes from the drives setting when that is set, otherwise from the user's drive
 * file or, if that is missing, the system one. It is cut at semicolons into entries and each entry
 * at commas into a path and options, quotes being kept through both cuts and removed last. Inner
 * functions return only a fragment of a message, to which the callers add the quoted entry and its
 * source. The first error ends the parse.
 */
#include "platform/services/drive_config.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/services/drive_file.h"

namespace dos {

namespace {

constexpr const char* kVariable = "TESSARY_DRIVES";

// A tab passes because it counts as a blank, and bytes from 0x80 up pass, so UTF-8 paths are
// accepted. Without the unsigned cast such bytes could compare as negative and look like controls.
bool IsControl(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

// The text in double quotes, its control characters shown as \xNN so that a message about
// them never acts on the terminal.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (!IsControl(c)) {
      out.push_back(c);
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
    out += hex;
  }
  return out + "\"";
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// The result is a view into the caller's text, which must outlive it.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Cuts `text` at every `separator` outside double quotes. False when a quote is left open.
bool SplitOutsideQuotes(std::string_view text, char separator,
                        std::vector<std::string_view>& parts) {
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A doubled quote flips the state twice and so leaves it as it was. With `;` as separator,
    // `"a;b";c` gives `"a;b"` and `c`, quotes still in place.
    if (text[i] == '"') quoted = !quoted;
    if (text[i] != separator || quoted) continue;
    parts.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  // The rest is added even when empty, so `parts` has at least one element; ParseEntry relies on
  // that for `parts[0]`.
  parts.push_back(text.substr(start));
  return !quoted;
}

// A part with its quotes taken away: `"a b"c` is `a bc`, `""` inside quotes one quote.
std::string Unquoted(std::string_view part) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] != '"') {
      out.push_back(part[i]);
    } else if (quoted && i + 1 < part.size() && part[i + 1] == '"') {
      out.push_back('"');
      ++i;
    } else {
      quoted = !quoted;
    }
  }
  return out;
}

constexpr const char* kKnownOptions =
    "(known: remote, netware, dosrename, upper, sync, partition=N, offset=BYTES)";

// A number of at most 15 digits, or false.
bool ReadNumber(std::string_view text, uint64_t& value) {
  // Fifteen digits stay below 10^15, so the sum cannot overflow 64 bits.
  if (text.empty() || text.size() > 15) return false;
  value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// Reads one option into `options`; "" or the reason it is not one.
std::string ReadOption(std::string option, DriveOptions& options) {
  // The value is lowered along with the name, so messages show the option in lower case. `value`
  // below is a view into this string, which must not change after that.
  for (char& c : option) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t equals = option.find('=');
  std::string name = option.substr(0, equals);
  std::string_view value =
      equals == std::string::npos ? "" : std::string_view(option).substr(equals + 1);
  uint64_t number = 0;
  if (name == "partition" || name == "offset") {
    // A missing `=` leaves `value` empty, which ReadNumber refuses, so a bare `partition` gets
    // this message too.
    if (!ReadNumber(value, number) || (name == "partition" && (number < 1 || number > 255)))
      return "option " + Quoted(option) + " needs " +
             (name == "partition" ? "a partition number 1 to 255" : "a number of bytes");
    if (name == "partition") options.partition = static_cast<int>(number);
    if (name == "offset") options.hasOffset = true, options.offset = number;
    // Tested after either option is stored, so their order does not matter. Partition 0 can mean
    // "not given" because the range starts at 1, whereas offset 0 is valid and needs `hasOffset`.
    if (options.partition && options.hasOffset) return "partition= and offset= exclude each other";
    return "";
  }
  bool* flag = name == "remote"      ? &options.remote
               : name == "netware"   ? &options.netware
               : name == "dosrename" ? &options.dosrename
               : name == "upper"     ? &options.upper
               : name == "sync"      ? &options.sync
                                     : nullptr;
  // A flag takes no value: `remote=1` is refused, as is the empty option after a trailing comma.
  if (!flag || equals != std::string::npos)
    return "unknown option " + Quoted(option) + " " + kKnownOptions;
  *flag = true;
  return "";
}

// `~` or `~/...` at the start of a path is the home directory; "" or why it cannot be.
std::string WithHome(std::string& path, const std::optional<std::string>& home) {
  // Only the bare tilde form is expanded; `~name/x` stays a literal path.
  if (path != "~" && path.rfind("~/", 0) != 0) return "";
  if (!home || home->empty()) return "~ stands for the home directory, but HOME is not set";
  if ((*home)[0] != '/') return "~ stands for the home directory, but HOME is not an absolute path";
  path = *home + path.substr(1);
  return "";
}

bool ParseEntry(std::string_view text, const std::optional<std::string>& home, DriveEntry& entry,
                std::string& problem) {
  if (std::find_if(text.begin(), text.end(), IsControl) != text.end()) {
    problem = " holds a control character";
    return false;
  }
  // The length is tested before `text[1]` is read. The `=` must follow the letter directly, so `C
  // =/x` is refused.
  if (text.size() < 2 || text[1] != '=' || !std::isalpha(static_cast<unsigned char>(text[0]))) {
    problem = " is not of the form X=PATH[,OPTION...]";
    return false;
  }
  entry.letter = std::toupper(static_cast<unsigned char>(text[0])) - 'A';
  std::vector<std::string_view> parts;
  if (!SplitOutsideQuotes(text.substr(2), ',', parts)) {
    problem = " has a double quote that is not closed";
    return false;
  }
  // Trimming before unquoting keeps blanks that stand inside the quotes: `C= " a" ,upper` has the
  // path ` a`.
  entry.path = Unquoted(Trimmed(parts[0]));
  if (entry.path.empty()) {
    problem = ": no path";
    return false;
  }
  if (std::string reason = WithHome(entry.path, home); !reason.empty()) {
    problem = ": " + reason;
    return false;
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    std::string reason = ReadOption(Unquoted(Trimmed(parts[i])), entry.options);
    if (reason.empty()) continue;
    problem = ": " + reason;
    return false;
  }
  return true;
}

// The line without its comment: from a `#` outside quotes at the start or after a blank.
std::string_view WithoutComment(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    // `C=/a#b` keeps its `#`, while `C=/a #b` is cut after the blank.
    if (line[i] == '#' && !quoted && (i == 0 || IsBlank(line[i - 1]))) return line.substr(0, i);
  }
  return line;
}

bool Exists(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

bool ParseDriveLines(const std::string& path, const std::vector<std::string>& lines,
                     const std::optional<std::string>& home, std::vector<DriveEntry>& entries,
                     std::string& problem) {
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string source = path + ":" + std::to_string(i + 1);
    // All lines add to the same `entries`, so a letter repeated on a later line is caught. A
    // quoted text cannot run on into the next line.
    if (!ParseDriveText(WithoutComment(lines[i]), source, source + ": entry ", home, entries,
                        problem))
      return false;
  }
  return true;
}

}  // namespace

bool ParseDriveText(std::string_view text, const std::string& source, const std::string& where,
                    const std::optional<std::string>& home, std::vector<DriveEntry>& entries,
                    std::string& problem) {
  std::vector<std::string_view> pieces;
  if (!SplitOutsideQuotes(text, ';', pieces)) {
    problem = where + Quoted(Trimmed(text)) + " has a double quote that is not closed";
    return false;
  }
  for (std::string_view piece : pieces) {
    piece = Trimmed(piece);
    // Blank lines, comment lines and a trailing `;` end up here and are no error.
    if (piece.empty()) continue;
    DriveEntry entry;
    entry.text = piece;
    entry.source = source;
    std::string reason;
    if (!ParseEntry(piece, home, entry, reason)) {
      problem = where + Quoted(piece) + reason;
      return false;
    }
    // Letters are compared as numbers, so `c=` and `C=` collide.
    for (const DriveEntry& earlier : entries) {
      if (earlier.letter != entry.letter) continue;
      problem = where + Quoted(piece) + ": drive " + static_cast<char>('A' + entry.letter) +
                ": is given twice";
      return false;
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

bool ReadDriveEntries(const PlatformSettings& settings, std::vector<DriveEntry>& entries,
                      std::string& problem) {
  entries.clear();
  const DriveFiles& files = settings.driveFiles;
  if (settings.drives) {
    const std::string& value = *settings.drives;
    if (ParseDriveText(value, kVariable, "", settings.home, entries, problem) && !entries.empty())
      return true;
    // A user who also keeps a drive file learns from the message which one was read; the
    // files are looked at only then, and the text parsed again for its message.
    std::string where = kVariable;
    for (const std::string& file : {files.user, files.system}) {
      if (!Exists(file)) continue;
      where += " (used instead of " + file + ")";
      break;
    }
    // The first parse may have left entries behind, which the second would report as given twice.
    entries.clear();
    if (!ParseDriveText(value, kVariable, where + ": entry ", settings.home, entries, problem))
      return false;
    // Reached when the text parses but holds no entry, such as ` ; `. A setting that is present
    // never falls back to the files.
    problem = where + ": " + Quoted(value) + " names no drive";
    return false;
  }
  for (const std::string& file : {files.user, files.system}) {
    std::vector<std::string> lines;
    switch (ReadDriveFileLines(file, lines, problem)) {
      case DriveFileRead::kMissing:
        continue;
      case DriveFileRead::kRefused:
        // A refused user file ends the search; the system file is not tried in its place.
        return false;
      case DriveFileRead::kRead:
        return ParseDriveLines(file, lines, settings.home, entries, problem);
    }
  }
  // With neither file there, the call succeeds with no entries.
  return true;
}

}  // namespace dos
