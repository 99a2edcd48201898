#pragma once

// Test support: temporary host directories and runs of the built programs.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

/// A fresh directory under the system's temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  /// Writes `content` to `relative` below the directory, creating parent directories.
  std::filesystem::path WriteFile(const std::string& relative, const std::string& content) const;
  std::filesystem::path MakeDir(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

struct RunResult {
  std::string out;
  std::string err;
  int code = -1;  // exit code, or 128 + signal number
};

/// The path of a built program ("flago", "replix", ...).
std::string ProgramPath(const std::string& name);

/// Runs `program` with `args`. The environment is the test's own with every TESSARY_ and
/// COMSPEC variable removed and XDG_CONFIG_HOME naming no directory (so no drive file is
/// read), then `env` added (in place of a variable of the same name); `input` is fed to
/// standard input (which then ends). Standard error is a pipe, so reads from it see its end at
/// once.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {},
                     const std::string& input = "");

/// As RunProgram, but standard error is one end of a socket pair that also serves as the
/// console: the program reads `console` from handle 2 (which then ends), and what it writes to
/// standard error is collected in `err`.
RunResult RunProgramWithConsole(const std::string& program, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env,
                                const std::string& console, const std::string& input = "");

/// Reads a whole host file.
std::string ReadHostFile(const std::filesystem::path& path);

}  // namespace testing_support
