#pragma once

// The process: start-up of the platform, ending the program from deep inside a routine,
// the environment, and running another program.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/host_streams.h"
#include "platform/services/platform_settings.h"

namespace dos {

struct GivenDrive;

/// Thrown by EndProgram and caught by RunMain, so that routines which end the program can be
/// exercised by tests in-process.
struct ProgramExit {
  int code;
};

/// Ends the program with `code`: flushes the standard streams and throws ProgramExit.
[[noreturn]] void EndProgram(int code);

/// Reads the drive table (TESSARY_DRIVES or the drive file) and the other settings from the
/// environment (TESSARY_CODEPAGE, TESSARY_CURRENT, TESSARY_DOS_VERSION, TESSARY_MEMORY,
/// TESSARY_DATE), replacing any earlier configuration and closing every open file. On a bad
/// setting it writes one message naming the variable and the entry to standard error and
/// returns 4; otherwise 0.
[[nodiscard]] int StartPlatform();

/// As StartPlatform, from `settings` in place of the environment.
[[nodiscard]] int StartPlatform(const PlatformSettings& settings);

/// As StartPlatform, from `settings` and with the `drives` given (drive_table.h: ReadSettings).
[[nodiscard]] int StartPlatform(const PlatformSettings& settings, std::vector<GivenDrive> drives);

/// A program's whole run: StartPlatform, then `body`; a ProgramExit ends it with its code.
/// The arguments reach `body` in the code page (from the shell's UTF-8), and what the program
/// writes to stdout and stderr reaches the host in UTF-8. Returns the exit code for `main`.
[[nodiscard]] int RunMain(int argc, char** argv, int (*body)(int argc, char** argv));

/// The value of an environment variable, or nothing when it is unset.
[[nodiscard]] std::optional<std::string> GetEnvironmentValue(const char* name);

/// Runs `program` (a host path, or a DOS path mapped through the drives) with its own name as
/// its only argument and waits for it. Returns its exit status, or -1 when it cannot be
/// started (DOS error number recorded).
[[nodiscard]] int RunAndWait(const char* program);

/// The DOS path (through the drive table) of a host path, written into `out` (256
/// characters). Fails with "Path not found" when no drive holds it.
[[nodiscard]] int HostPathToDosPath(const char* hostPath, char* out);

/// The host directory that holds the running program's own file, or "" when it is unknown.
std::string ProgramFolder();

/// Maps the program's own folder (ProgramFolder) as a host drive on the last letter that no
/// drive uses, for a program that reads the files it was installed with (GUIDA's help file)
/// when no drive reaches them. Returns the letter (0 = A), or -1 when the folder is unknown or
/// every letter is taken. The drive is opened on its first use, as a configured one.
[[nodiscard]] int MapProgramFolder();

/// The host path of a DOS path on a host-directory drive. Fails for an image drive.
[[nodiscard]] int DosPathToHostPath(const char* dosPath, std::string& hostPath);

}  // namespace dos
