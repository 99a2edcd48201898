#include "platform/services/drive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace dos {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// What a file that is not a regular one is, for the message that refuses it.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string NotRegular(const std::string& path, mode_t mode) {
  return path + ": is " + KindOf(mode) + ", not a drive file";
}

// Reads at most one byte more than the bound, so that a file that grew past it is seen.
bool ReadBounded(int fd, std::string& text) {
  text.resize(kMaxDriveFileBytes + 1);
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  return true;
}

// Reads the open file into `text`; "" or the reason.
std::string ReadOpenFile(const std::string& path, int fd, std::string& text) {
  struct stat info;
  if (fstat(fd, &info) != 0) return path + ": cannot be read: " + std::strerror(errno);
  // Checked again on what was opened, in case the path changed since it was looked at.
  if (!S_ISREG(info.st_mode)) return NotRegular(path, info.st_mode);
  if (!ReadBounded(fd, text)) return path + ": cannot be read: " + std::strerror(errno);
  if (text.size() > kMaxDriveFileBytes) return path + ": is larger than 1 MiB, not a drive file";
  return "";
}

bool SplitLines(const std::string& path, std::string_view text, std::vector<std::string>& lines,
                std::string& problem) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxDriveFileLine) {
      problem = path + ":" + std::to_string(lines.size() + 1) + ": line longer than " +
                std::to_string(kMaxDriveFileLine) + " bytes";
      return false;
    }
    lines.emplace_back(line);
  }
  return true;
}

}  // namespace

DriveFileRead ReadDriveFileLines(const std::string& path, std::vector<std::string>& lines,
                                 std::string& problem) {
  lines.clear();
  struct stat info;
  if (path.empty()) return DriveFileRead::kMissing;
  if (stat(path.c_str(), &info) != 0) {
    int error = errno;
    // A symbolic link whose target is gone is a drive file the user meant, not a missing one.
    if (error == ENOENT && lstat(path.c_str(), &info) != 0) return DriveFileRead::kMissing;
    problem =
        path + ": cannot be reached: " +
        (error == ENOENT ? "a symbolic link whose target does not exist" : std::strerror(error));
    return DriveFileRead::kRefused;
  }
  if (!S_ISREG(info.st_mode)) {
    problem = NotRegular(path, info.st_mode);
    return DriveFileRead::kRefused;
  }
  // Not blocking: a FIFO put in the file's place after the look above must not hang the program.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    problem = path + ": cannot be read: " + std::strerror(errno);
    return DriveFileRead::kRefused;
  }
  std::string text;
  problem = ReadOpenFile(path, fd, text);
  close(fd);
  if (!problem.empty() || !SplitLines(path, text, lines, problem)) return DriveFileRead::kRefused;
  return DriveFileRead::kRead;
}

}  // namespace dos
