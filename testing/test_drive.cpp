/*
 * Builds a scratch drive, either a host directory or a FAT image, and lets a test fill, inspect
 * and damage it through the same calls. Paths are split into upper-case parts, which become either
 * a real host path or an mtools path. Host drives keep DOS attributes in an extended attribute and
 * the permission bits, and their directory times are laid again after each addition. Images are
 * handled by running external tools, whose failure becomes an exception, except for the two raw
 * edits, which rewrite the image's bytes directly.
 */
#include "testing/test_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kDirectory = 0x10;
// Holds a host entry's attributes as hex text, such as 0x21; AddDirectory and AddFile write it and
// Attributes parses it.
constexpr const char* kAttributeName = "user.DOSATTRIB";

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "C:\WORK\A.TXT", "\WORK\A.TXT", "WORK/A.TXT" -> {"WORK", "A.TXT"}.
std::vector<std::string> Components(const std::string& path) {
  std::string rest = path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
  std::vector<std::string> parts;
  std::string part;
  // The added separator makes the loop store the last part too. Empty parts are dropped, so
  // leading, doubled and trailing separators make no difference.
  for (char c : rest + "\\") {
    if (c != '\\' && c != '/') {
      part += c;
      continue;
    }
    if (!part.empty()) parts.push_back(Upper(part));
    part.clear();
  }
  return parts;
}

// The stamp has the date in its upper 16 bits and the time in its lower 16. It is taken as local
// time, as StampOf does, so the two undo each other.
time_t HostTime(uint32_t stamp) {
  std::tm tm =
      dos::BrokenDownTime(static_cast<uint16_t>(stamp >> 16), static_cast<uint16_t>(stamp));
  return mktime(&tm);
}

uint32_t StampOf(time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  return DosStamp(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void SetHostTime(const fs::path& path, uint32_t stamp) {
  timespec times[2] = {{HostTime(stamp), 0}, {HostTime(stamp), 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    throw std::runtime_error("cannot stamp " + path.string());
}

std::string FindTool(const std::string& tool) {
  // The two system directories are added because tools such as mkfs.fat are often installed there
  // while an ordinary user's PATH leaves them out. The first match wins.
  std::string dirs = (getenv("PATH") ? getenv("PATH") : "") + std::string(":/usr/sbin:/sbin");
  std::stringstream list(dirs);
  for (std::string dir; std::getline(list, dir, ':');) {
    if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return dir + "/" + tool;
  }
  throw std::runtime_error(tool + " is not installed");
}

// For steps that must succeed. Exists and FsckProblems call RunTool instead, since a failing exit
// code is an answer to them.
RunResult Check(const std::string& tool, const std::vector<std::string>& args) {
  RunResult result = RunTool(tool, args, MtoolsEnvironment());
  if (result.code != 0) throw std::runtime_error(tool + " failed: " + result.err + result.out);
  return result;
}

// mattrib's arguments that give `target` exactly the A, S, H and R bits of `attribute`.
std::vector<std::string> MattribArgs(const std::string& image, uint8_t attribute,
                                     const std::string& target) {
  static const std::pair<uint8_t, char> kLetters[] = {
      {0x20, 'a'}, {0x04, 's'}, {0x02, 'h'}, {0x01, 'r'}};
  std::vector<std::string> args{"-i", image};
  // Every letter is named, set or cleared, so nothing the entry had before survives: 0x21 gives +a
  // -s -h +r.
  for (auto [bit, letter] : kLetters)
    args.push_back((attribute & bit ? "+" : "-") + std::string(1, letter));
  args.push_back(target);
  return args;
}

}  // namespace

std::vector<DriveKind> AllDriveKinds() {
  return {DriveKind::kHost, DriveKind::kFat12, DriveKind::kFat16, DriveKind::kFat32};
}

std::string DriveKindName(DriveKind kind) {
  switch (kind) {
    case DriveKind::kHost:
      return "Host";
    case DriveKind::kFat12:
      return "Fat12";
    case DriveKind::kFat16:
      return "Fat16";
    case DriveKind::kFat32:
      return "Fat32";
  }
  return "Unknown";
}

// With the date above the time, a later moment has the larger number.
uint32_t DosStamp(int year, int month, int day, int hour, int minute, int second) {
  uint32_t date = dos::MakeDosDate(year, month, day);
  return date << 16 | dos::MakeDosTime(hour, minute, second);
}

RunResult RunTool(const std::string& tool, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env) {
  return RunProgram(FindTool(tool), args, env);
}

// The settings keep mtools from refusing unusual images, from adding long-name entries for
// mixed-case names, and from reading the user's own configuration.
std::map<std::string, std::string> MtoolsEnvironment() {
  return {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLS_NO_VFAT", "1"}, {"MTOOLSRC", "/dev/null"}};
}

TestDrive::TestDrive(DriveKind kind, char letter) : kind_(kind), letter_(letter) {
  if (kind == DriveKind::kHost) {
    hostPath_ = scratch_.MakeDir("root").string();
    return;
  }
  hostPath_ = (scratch_.path() / "drive.img").string();
  if (kind == DriveKind::kFat32) {
    // The smallest FAT32 volume with one-sector clusters: 80,000 clusters, a root of 512 bytes.
    Check("mkfs.fat", {"-C", "-F", "32", "-s", "1", "-i", "1234ABCD", hostPath_, "40960"});
    return;
  }
  // The last argument is the size in KiB, so 1440 makes a floppy image and 32768 one of 32 MiB.
  // The fixed -i value gives every volume the same serial number from run to run.
  bool floppy = kind == DriveKind::kFat12;
  Check("mkfs.fat",
        {"-C", "-F", floppy ? "12" : "16", "-i", "1234ABCD", hostPath_, floppy ? "1440" : "32768"});
}

std::string TestDrive::DrivesEntry() const {
  return std::string(1, letter_) + "=" + hostPath_;
}

std::map<std::string, std::string> TestDrive::Environment() const {
  return {{"TESSARY_DRIVES", DrivesEntry()}};
}

std::string TestDrive::HostFileOf(const std::string& path) const {
  fs::path current = hostPath_;
  for (const std::string& part : Components(path)) {
    // Host names are matched without regard to case. If none matches, the lower-case name stands,
    // so this also yields the path for an entry yet to be made: with a directory Work present,
    // WORK\NEW.TXT becomes Work/new.txt. A missing directory only sets the error code and the loop
    // is skipped.
    fs::path next = current / Lower(part);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(current, error)) {
      if (Upper(entry.path().filename().string()) == part) next = entry.path();
    }
    current = next;
  }
  return current.string();
}

// In mtools "::" is the image given with -i. WORK\A.TXT becomes ::/WORK/A.TXT, and the root needs
// its slash added.
std::string TestDrive::ImagePath(const std::string& path) const {
  std::string result = "::";
  for (const std::string& part : Components(path)) result += "/" + part;
  return result == "::" ? "::/" : result;
}

void TestDrive::ApplyHostDirectoryStamps() const {
  // Adding an entry touches its directory, so every stamp is laid again, deepest first.
  // A directory that a program under test has removed since is skipped.
  for (auto it = hostDirectoryStamps_.rbegin(); it != hostDirectoryStamps_.rend(); ++it)
    if (fs::exists(HostFileOf(it->first))) SetHostTime(HostFileOf(it->first), it->second);
}

// Walks the path from the top and creates what is missing. Only the last part gets the given
// attribute and stamp; parents made on the way get the default stamp and no attribute. Existing
// parents are left alone, but an existing last part is an error.
void TestDrive::AddDirectory(const std::string& path, uint8_t attribute, uint32_t stamp) {
  std::vector<std::string> parts = Components(path);
  std::string prefix;
  for (size_t i = 0; i < parts.size(); ++i) {
    prefix += (i ? "\\" : "") + parts[i];
    bool last = i + 1 == parts.size();
    if (last && Exists(prefix)) throw std::runtime_error(prefix + " exists");
    if (Exists(prefix)) continue;
    uint32_t own = last ? stamp : kDefaultStamp;
    if (!IsImage()) {
      fs::create_directory(HostFileOf(prefix));
      std::string text = "0x" + (std::stringstream() << std::hex << (kDirectory | attribute)).str();
      if (last && attribute)
        setxattr(HostFileOf(prefix).c_str(), kAttributeName, text.data(), text.size(), 0);
      // Parents are recorded before their children, which is why ApplyHostDirectoryStamps walks
      // the list backwards to go deepest first.
      hostDirectoryStamps_.emplace_back(prefix, own);
      ApplyHostDirectoryStamps();
      continue;
    }
    // mcopy keeps a copied directory's time, which mmd cannot set.
    fs::path empty = scratch_.path() / "empty-dir";
    fs::remove_all(empty);
    fs::create_directory(empty);
    SetHostTime(empty, own);
    // The empty directory is copied under its new name, with -s for a directory and -m to keep its
    // time.
    Check("mcopy", {"-i", hostPath_, "-s", "-m", empty.string(), ImagePath(prefix)});
    fs::remove_all(empty);
    if (last && attribute) Check("mattrib", MattribArgs(hostPath_, attribute, ImagePath(prefix)));
  }
}

void TestDrive::AddFile(const std::string& path, const std::string& content, uint8_t attribute,
                        uint32_t stamp) {
  std::vector<std::string> parts = Components(path);
  if (parts.empty()) throw std::runtime_error("no file name in " + path);
  std::string parent;
  for (size_t i = 0; i + 1 < parts.size(); ++i) parent += (i ? "\\" : "") + parts[i];
  // The check is needed because AddDirectory throws when its last part already exists.
  if (!parent.empty() && !Exists(parent)) AddDirectory(parent);
  if (!IsImage()) {
    fs::path file = HostFileOf(path);
    // A file added earlier as read-only has mode 0444 and may refuse to be opened for writing, so
    // it is made writable before being replaced.
    if (fs::exists(file)) chmod(file.c_str(), 0644);
    scratch_.WriteFile(fs::relative(file, scratch_.path()).string(), content);
    // The cast matters: a uint8_t would be printed as a character, not as a number.
    std::string text = "0x" + (std::stringstream() << std::hex << int(attribute)).str();
    setxattr(file.c_str(), kAttributeName, text.data(), text.size(), 0);
    // The read-only bit is also put into the permissions, which is where Attributes reads it back
    // from.
    chmod(file.c_str(), attribute & kReadOnly ? 0444 : 0644);
    // This has to follow the write, which sets the file's time to now. The directories come last,
    // because creating the file touched its parent.
    SetHostTime(file, stamp);
    ApplyHostDirectoryStamps();
    return;
  }
  fs::path staged = scratch_.WriteFile("staged-file", content);
  SetHostTime(staged, stamp);
  // "-D o" overwrites a file of the same name instead of asking, which would stall or fail the
  // run.
  Check("mcopy", {"-i", hostPath_, "-m", "-D", "o", staged.string(), ImagePath(path)});
  fs::remove(staged);
  // Done even for attribute 0, so that bits set by the copy are cleared.
  Check("mattrib", MattribArgs(hostPath_, attribute, ImagePath(path)));
}

void TestDrive::SetLabel(const std::string& label) {
  if (!IsImage()) throw std::runtime_error("host drives have no volume label");
  Check("mlabel", {"-i", hostPath_, "::" + label});
}

bool TestDrive::Exists(const std::string& path) const {
  if (Components(path).empty()) return true;
  // symlink_status does not follow links, so a link whose target is gone still counts as existing.
  if (!IsImage()) return fs::exists(fs::symlink_status(HostFileOf(path)));
  return RunTool("mattrib", {"-i", hostPath_, ImagePath(path)}, MtoolsEnvironment()).code == 0;
}

void TestDrive::ExtractFromImage(const std::string& path, const std::string& target) const {
  // If a directory were left at the target, mcopy would copy into it instead of creating it. The
  // -m below keeps the entry's time, which Stamp relies on.
  fs::remove_all(target);
  Check("mcopy", {"-i", hostPath_, "-s", "-m", "-n", ImagePath(path), target});
}

std::string TestDrive::ReadFile(const std::string& path) const {
  if (!IsImage()) {
    if (!fs::is_regular_file(HostFileOf(path))) throw std::runtime_error("no file " + path);
    return ReadHostFile(HostFileOf(path));
  }
  std::string target = (scratch_.path() / "extracted").string();
  ExtractFromImage(path, target);
  std::string content = ReadHostFile(target);
  fs::remove_all(target);
  return content;
}

uint8_t TestDrive::Attributes(const std::string& path) const {
  if (!IsImage()) {
    std::string file = HostFileOf(path);
    struct stat info;
    if (lstat(file.c_str(), &info) != 0) throw std::runtime_error("no entry " + path);
    bool directory = S_ISDIR(info.st_mode);
    char text[64] = {};
    // One byte is held back so that the zeroed buffer always ends the text for strtoul.
    ssize_t length = getxattr(file.c_str(), kAttributeName, text, sizeof text - 1);
    // The value for an entry without the extended attribute, such as one made by something other
    // than AddFile.
    uint8_t attribute = directory ? kDirectory : 0x20;
    if (length > 0) attribute = static_cast<uint8_t>(std::strtoul(text, nullptr, 16));
    if (directory) return attribute | kDirectory;
    // The stored read-only bit gives way to the owner's write permission: stored 0x21 on a file
    // with mode 0644 yields 0x20.
    attribute &= ~kReadOnly;
    return attribute | ((info.st_mode & S_IWUSR) ? 0 : kReadOnly);
  }
  RunResult shown = Check("mattrib", {"-i", hostPath_, ImagePath(path)});
  // Only the part before the path is searched, or letters in the file's name would be taken for
  // attributes.
  std::string letters = shown.out.substr(0, shown.out.find("::"));
  uint8_t attribute = 0;
  for (auto [letter, bit] : {std::pair{'A', 0x20}, {'S', 0x04}, {'H', 0x02}, {'R', 0x01}})
    if (letters.find(letter) != std::string::npos) attribute |= bit;
  // mdir lists a directory under its own path, a file under its parent's; a listing of the
  // parent would show an entry with a long name by that name only.
  RunResult listed = Check("mdir", {"-i", hostPath_, "-a", ImagePath(path)});
  bool directory = listed.out.find("Directory for " + ImagePath(path) + "\n") != std::string::npos;
  return attribute | (directory ? kDirectory : 0);
}

uint32_t TestDrive::Stamp(const std::string& path) const {
  if (!IsImage()) {
    struct stat info;
    if (lstat(HostFileOf(path).c_str(), &info) != 0) throw std::runtime_error("no entry " + path);
    return StampOf(info.st_mtime);
  }
  std::string target = (scratch_.path() / "extracted").string();
  ExtractFromImage(path, target);
  struct stat info;
  // The extracted copy carries the entry's time as its own, so it has to be read before the copy
  // is removed.
  stat(target.c_str(), &info);
  fs::remove_all(target);
  return StampOf(info.st_mtime);
}

// Both kinds of drive give the same form, upper-case names in sorted order with a backslash after
// directories, so one expectation can serve for all.
std::vector<std::string> TestDrive::List(const std::string& dir) const {
  std::vector<std::string> names;
  if (!IsImage()) {
    for (const auto& entry : fs::directory_iterator(HostFileOf(dir))) {
      names.push_back(Upper(entry.path().filename().string()) + (entry.is_directory() ? "\\" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string where = ImagePath(dir);
  RunResult shown = Check("mdir", {"-i", hostPath_, "-a", "-b", where});
  // The root already ends in a slash; a second one would match no line.
  std::string prefix = where == "::/" ? where : where + "/";
  std::stringstream lines(shown.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::string name = line.substr(prefix.size());
    if (!name.empty() && name.back() == '/') name.back() = '\\';
    // A subdirectory's own "." and ".." entries are left out, as the host's iterator does not
    // report them either.
    if (name.empty() || name == ".\\" || name == "..\\") continue;
    names.push_back(Upper(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint32_t> TestDrive::Clusters(const std::string& path) const {
  std::string shown = Check("mshowfat", {"-i", hostPath_, ImagePath(path)}).out;
  std::vector<uint32_t> clusters;
  // Each chain piece is shown as a range or a single cluster, and sscanf's count tells which:
  // "<2-4> <9>" gives 2, 3, 4, 9, in the order of the chain.
  for (size_t at = shown.find('<'); at != std::string::npos; at = shown.find('<', at + 1)) {
    unsigned first = 0, last = 0;
    int fields = std::sscanf(shown.c_str() + at, "<%u-%u>", &first, &last);
    for (uint32_t c = first; c <= (fields == 2 ? last : first); ++c) clusters.push_back(c);
  }
  return clusters;
}

void TestDrive::SetFatEntry(uint32_t cluster, uint32_t value) const {
  std::string bytes = ReadHostFile(hostPath_);
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  // FAT32 keeps its FAT size in the 32-bit field at 0x24 and the 16-bit one at 0.
  bool fat32 = kind_ == DriveKind::kFat32;
  size_t sectorBytes = word(11), first = word(14) * sectorBytes;
  size_t fatBytes = (fat32 ? word(0x24) | word(0x26) << 16 : word(22)) * sectorBytes;
  // Every copy of the FAT is changed alike, so the copies do not come to differ from each other.
  for (size_t copy = 0; copy < static_cast<uint8_t>(bytes[16]); ++copy) {
    size_t at = first + copy * fatBytes;
    uint32_t stored = value;
    if (kind_ == DriveKind::kFat12) {
      at += cluster * 3 / 2;
      // Two 12-bit entries share three bytes. Cluster 4 starts at byte 6 and takes the low 12 bits
      // of the word there; cluster 5 starts at byte 7 and takes the high 12 bits. The mask keeps
      // the neighbour's four bits, and the value must itself fit in 12 bits.
      stored = cluster & 1 ? (word(at) & 0x000F) | value << 4 : (word(at) & 0xF000) | value;
    } else if (fat32) {
      at += cluster * 4;
      bytes[at + 2] = static_cast<char>(value >> 16);
      // A FAT32 entry has 28 bits; the top four are reserved and keep what they held.
      bytes[at + 3] = static_cast<char>((bytes[at + 3] & 0xF0) | (value >> 24 & 0x0F));
    } else {
      at += cluster * 2;
    }
    // Writes the low two bytes for all three kinds; for FAT32 the upper two are already in place.
    bytes[at] = static_cast<char>(stored & 0xFF), bytes[at + 1] = static_cast<char>(stored >> 8);
  }
  std::ofstream(hostPath_, std::ios::binary | std::ios::trunc) << bytes;
}

void TestDrive::PatchImage(const std::string& from, const std::string& to) const {
  std::string bytes = ReadHostFile(hostPath_);
  size_t at = bytes.find(from);
  // The text must occur exactly once, and the replacement must be as long, so that nothing behind
  // it moves. Searching again from at + 1 also finds an overlapping second match.
  if (from.size() != to.size() || at == std::string::npos ||
      bytes.find(from, at + 1) != std::string::npos)
    throw std::runtime_error("no single place to patch in " + hostPath_);
  bytes.replace(at, from.size(), to);
  std::ofstream(hostPath_, std::ios::binary | std::ios::trunc) << bytes;
}

std::optional<std::string> FsckProblems(const std::string& path) {
  // With -n the check changes nothing in the image.
  RunResult checked = RunTool("fsck.fat", {"-n", path});
  std::string problems;
  std::stringstream lines(checked.out + checked.err);
  for (std::string line; std::getline(lines, line);) {
    bool banner = line.rfind("fsck.fat ", 0) == 0;
    bool summary = line.rfind(path + ": ", 0) == 0 && line.find(" files, ") != std::string::npos;
    // Whatever is neither the version line nor the closing file count is a complaint, and it
    // counts even if the exit code is 0.
    if (!banner && !summary && !line.empty()) problems += line + "\n";
  }
  // A failure without any text must still be reported, or the image would pass as sound.
  if (checked.code != 0 && problems.empty())
    problems = "fsck.fat exit code " + std::to_string(checked.code);
  if (problems.empty()) return std::nullopt;
  return problems;
}

std::optional<std::string> TestDrive::Problems() const {
  // A host directory has no FAT to check, so it reports no problems.
  if (!IsImage()) return std::nullopt;
  return FsckProblems(hostPath_);
}

}  // namespace testing_support
