#pragma once

// Runs of a copy of the built installer placed in a directory of drive C: (a host directory),
// with the answers fed on standard input, and the texts it writes; and the run that the
// installer's steps are handed when a test calls them in this process.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "install/install_run.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "testing/program_run.h"
#include "testing/test_drive.h"

namespace install_test {

using testing_support::DriveKind;
using testing_support::RunResult;
using testing_support::TestDrive;

inline const std::string kAskUpdate = "Do you want your AUTOEXEC.BAT file updated (Y or N) ? ";
inline const std::string kAskDrive = "What is your boot drive (<Enter> for C:) ? ";
inline const std::string kInstalled = "Your Corvane Utilities are now installed.\n";
inline const std::string kSetPath = "Be sure to set your PATH for these utilities.\n";
inline const std::string kNotInstalled = "\aERROR: Corvane Utilities are not installed.\n";
inline const std::string kAborted = "Install aborted.\n";

/// The confirmation question, with the AUTOEXEC.BAT path when an update is wanted.
inline std::string Confirm(const std::string& directory, const std::string& autoexec = "") {
  std::string question = "Install Corvane Utilities into " + directory;
  if (!autoexec.empty()) question += ",\nand update " + autoexec;
  return question + " ? (Y or N) ";
}

/// The questions of a run that updates AUTOEXEC.BAT on C: and installs into `directory`.
inline std::string UpdateQuestions(const std::string& directory = "C:\\TOOLS",
                                   const std::string& autoexec = "C:\\AUTOEXEC.BAT") {
  return kAskUpdate + kAskDrive + Confirm(directory, autoexec);
}

/// What follows a successful update of `autoexec` with `directory`.
inline std::string UpdatedReport(const std::string& directory = "C:\\TOOLS",
                                 const std::string& autoexec = "C:\\AUTOEXEC.BAT",
                                 const std::string& backup = "C:\\AUTOEXEC.BAK") {
  return autoexec + " updated.  Backup created in " + backup + "\n" + kInstalled +
         "You must re-boot your PC before using them,\nor add " + directory + " to your PATH.\n";
}

/// The run of an installation from C:\TOOLS into C:\TOOLS that updates C:\AUTOEXEC.BAT,
/// for the steps called in this process (on DOS 3.30).
inline InstallRun ToolsRun() {
  InstallRun run;
  std::snprintf(run.installerDirectory, sizeof run.installerDirectory, "C:\\TOOLS\\");
  std::snprintf(run.installDirectory, sizeof run.installDirectory, "C:\\TOOLS");
  run.atSignSupported = true;
  run.updateWanted = true;
  std::snprintf(run.autoexecPath, sizeof run.autoexecPath, "C:\\AUTOEXEC.BAT");
  std::snprintf(run.backupPath, sizeof run.backupPath, "C:\\AUTOEXEC.BAK");
  std::snprintf(run.scratchPath, sizeof run.scratchPath, "C:\\AUTOEXEC.CV");
  return run;
}

/// Starts the platform in this process with `drive` as its only drive.
inline void StartPlatformOn(const TestDrive& drive) {
  ASSERT_EQ(dos::StartPlatform({.drives = drive.DrivesEntry()}), 0);
}

/// Answers that update AUTOEXEC.BAT on C: and confirm.
inline const std::string kUpdateOnC = "Y\n\nY\n";

/// Drive C: with the installer copied into `directory` ("" for the root), and runs of it.
class Installation {
 public:
  explicit Installation(const std::string& directory = "TOOLS") : directory_(directory) {
    if (!directory.empty()) c.AddDirectory(directory);
    std::filesystem::path host = HostDirectory();
    std::filesystem::copy_file(testing_support::ProgramPath("tessary-install"),
                               host / "tessary-install");
  }

  /// The host directory that holds the installer's copy.
  std::filesystem::path HostDirectory() const {
    std::string lower = directory_;
    for (char& ch : lower)
      ch = ch == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return std::filesystem::path(c.HostPath()) / lower;
  }

  /// A DOS path in the installer's directory.
  std::string InDirectory(const std::string& name) const {
    return directory_.empty() ? name : directory_ + "\\" + name;
  }

  /// Adds the boot drive D: of the given kind.
  TestDrive& AddDriveD(DriveKind kind) { return d.emplace(kind, 'D'); }

  /// Runs the installer with `answers` on standard input.
  RunResult Run(const std::string& answers, std::map<std::string, std::string> env = {}) const {
    std::string drives = c.DrivesEntry();
    if (d) drives += ";" + d->DrivesEntry();
    env["TESSARY_DRIVES"] = drives;
    return testing_support::RunProgram((HostDirectory() / "tessary-install").string(), {}, env,
                                       answers);
  }

  TestDrive c{DriveKind::kHost, 'C'};
  std::optional<TestDrive> d;

 private:
  std::string directory_;
};

}  // namespace install_test
