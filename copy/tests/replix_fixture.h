#pragma once

// Runs of the built replix on a source drive C: and a destination drive D:, each of one kind.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/test_drive.h"

namespace replix_test {

using testing_support::DriveKind;
using testing_support::RunResult;
using testing_support::TestDrive;

/// The usage text as REPLIX writes it to standard error.
inline const std::string kUsage =
    "Usage:\tREPLIX path\\...file.ext [destination-filespec] \n"
    "  +ASHR -ASHR /EXCLUDE:file.ext  /?\n"
    "  /BEFORE:date:time /SINCE:date:time /ON:date:time /BIGGER:size /SMALLER:size\n"
    "  /ATTRIBUTES /BACKUP[:spec] /BYEXTENSION /BYSIZE /BYTIME /CREATE\n"
    "  /DIRECTORIES /FLATTEN /IFEXISTS /IFMISSING /IFNEWER /IFOLDER\n"
    "  /MODIFIED /NOLIST /NOVERIFY /OVERWRITE /SUBDIRS /TOUCH\n"
    "To copy an entire directory, use REPLIX dir\\      (ends in \"\\\")\n"
    "V2.0 Jan 11 1993\n"
    "Prompts are answered on the console; every copy is read back unless /NOVERIFY.\n";

/// The overwrite prompt.
inline const std::string kOverwritePrompt =
    "  Overwrite, Skip, overwrite All, or Quit ? (O,S,A,Q) ";

/// The recovery prompt with the line before it.
inline const std::string kRecovery =
    "  If destination is a floppy, you may replace it now and continue.\n";
inline const std::string kRecoveryPrompt =
    "  Re-try the copy, Skip this file, temporary DOS prompt, or Quit ? (R,S,D,Q) ";

/// The two drives of a run, both of the given kinds, and the runs of replix on them.
class ReplixRun {
 public:
  explicit ReplixRun(DriveKind sourceKind, DriveKind destKind = DriveKind::kHost)
      : source(sourceKind, 'C'), dest(destKind, 'D') {}

  /// Runs replix with `args`; `console` is what the user types at the prompts.
  RunResult Run(const std::vector<std::string>& args, const std::string& console = "",
                std::map<std::string, std::string> extra = {}) const {
    std::map<std::string, std::string> env = extra;
    env["TESSARY_DRIVES"] = source.DrivesEntry() + ";" + dest.DrivesEntry();
    env.emplace("TESSARY_CURRENT", "C:\\");
    return testing_support::RunProgramWithConsole(testing_support::ProgramPath("replix"), args, env,
                                                  console);
  }

  TestDrive source;
  TestDrive dest;
};

/// The environment for mtools that shows long names.
inline std::map<std::string, std::string> Mtools() {
  return {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", "/dev/null"}, {"LC_ALL", "C.UTF-8"}};
}

/// Every path on the image as mtools shows it, long names where an entry has one, hidden
/// entries included; a directory's ends with '/'.
inline std::set<std::string> ImagePaths(const TestDrive& drive) {
  RunResult listed =
      testing_support::RunTool("mdir", {"-/", "-a", "-b", "-i", drive.HostPath(), "::/"}, Mtools());
  std::set<std::string> paths;
  std::stringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) paths.insert(line);
  return paths;
}

/// Every path below the host directory `root`, a directory's with a trailing '/'.
inline std::set<std::string> HostPaths(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    paths.insert(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
  return paths;
}

/// The arguments of a run as one text, for the names of test cases.
inline std::string JoinedArguments(const std::vector<std::string>& args) {
  return ::testing::PrintToString(args);
}

/// `n` bytes that differ from position to position, so that a shifted copy cannot pass.
inline std::string Pattern(size_t n, unsigned seed = 1) {
  std::string text(n, '\0');
  unsigned value = seed;
  for (char& c : text) {
    value = value * 1103515245u + 12345u;
    c = static_cast<char>(value >> 16);
  }
  return text;
}

}  // namespace replix_test
