#include "platform/process/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/drive_factory.h"
#include "platform/services/code_page.h"
#include "platform/services/dos_error.h"
#include "platform/services/dos_path.h"
#include "platform/services/drive_table.h"
#include "platform/services/file_handles.h"
#include "platform/services/service_result.h"
#include "platform/services/shown_text.h"

namespace dos {

namespace {

bool IsDosPath(const std::string& path) {
  return path.find('\\') != std::string::npos || (path.size() >= 2 && path[1] == ':');
}

// The host directory of the current drive's current directory, where a started program runs.
std::string CurrentHostDirectory() {
  Drive* drive = nullptr;
  std::string path;
  if (UseDrive(Platform().currentDrive, drive) != 0 ||
      drive->HostPathOf(FindDrive(Platform().currentDrive)->current, path) != 0)
    return {};
  return path;
}

}  // namespace

void EndProgram(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  throw ProgramExit{code};
}

int StartPlatform() {
  return StartPlatform(SettingsFromEnvironment(), {});
}

int StartPlatform(const PlatformSettings& settings) {
  return StartPlatform(settings, {});
}

int StartPlatform(const PlatformSettings& settings, std::vector<GivenDrive> drives) {
  CloseAllFiles();
  PlatformState fresh;
  std::string problem;
  if (!ReadSettings(settings, std::move(drives), OpenDrive, fresh, problem)) {
    PrintHostMessage(problem + "\n");
    return 4;
  }
  Platform() = std::move(fresh);
  SetDosError(kErrorNone);
  return 0;
}

namespace {

// Image drives keep their last changes in memory until the program ends. A drive that cannot
// take them, where no operation has told the program so, says so now, and a run that had
// succeeded ends with 3 (work done, then a failure).
int WriteBackDrives(int code) {
  auto& drives = Platform().drives;
  for (size_t letter = 0; letter < drives.size(); ++letter) {
    DriveSlot& slot = drives[letter];
    int error = slot.drive ? slot.drive->Reset() : 0;
    if (!error) error = slot.waitFailure;
    if (!error) continue;
    std::fprintf(stderr, "Drive %c: %s\n", static_cast<char>('A' + letter), DosErrorText(error));
    if (code == 0) code = 3;
  }
  return code;
}

}  // namespace

int RunMain(int argc, char** argv, int (*body)(int argc, char** argv)) {
  ConvertStandardStreams();
  int code = StartPlatform();
  if (code == 0) {
    // The shell hands over UTF-8; a character the code page lacks makes the name invalid.
    std::vector<std::string> converted(argv, argv + argc);
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
      if (i > 0) (void)Utf8ToCodePage(argv[i], converted[static_cast<size_t>(i)]);
      args.push_back(converted[static_cast<size_t>(i)].data());
    }
    args.push_back(nullptr);
    try {
      code = body(argc, args.data());
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
  }
  CloseAllFiles();
  code = WriteBackDrives(code);
  std::fflush(stdout);
  std::fflush(stderr);
  return code;
}

std::optional<std::string> GetEnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

namespace {

// Every drive is taken back, also after one fails; the first failure is the result.
int ResumeDrives() {
  int first = 0;
  for (DriveSlot& slot : Platform().drives) {
    int error = slot.drive ? slot.drive->Resume() : 0;
    if (!first) first = error;
  }
  return first;
}

// Drives are lent to the program that RunAndWait starts: image drives unlock their image.
// When one cannot be lent, every drive is taken back and the program is not started.
int SuspendDrives() {
  for (DriveSlot& slot : Platform().drives) {
    int error = slot.drive ? slot.drive->Suspend() : 0;
    if (!error) continue;
    // The suspend's failure is what the caller learns; a failed resume here adds nothing.
    (void)ResumeDrives();
    return error;
  }
  return 0;
}

}  // namespace

int RunAndWait(const char* program) {
  std::string path = program;
  if (IsDosPath(path) && DosPathToHostPath(program, path) != 0) return -1;
  std::string directory = CurrentHostDirectory();
  std::fflush(stdout);
  std::fflush(stderr);
  // The child reports a failed start through a pipe that a successful exec closes.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return ServiceResult(kErrorTooManyOpenFiles);
  if (int error = SuspendDrives()) {
    close(report[0]), close(report[1]);
    return ServiceResult(error);
  }
  pid_t child = fork();
  if (child < 0) {
    close(report[0]), close(report[1]);
    // The failed start is what the caller learns; a failed resume here adds nothing.
    (void)ResumeDrives();
    return ServiceResult(kErrorNotEnoughMemory);
  }
  if (child == 0) {
    close(report[0]);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (path.find('/') == std::string::npos)
      execvp(path.c_str(), argv);
    else
      execv(path.c_str(), argv);
    int error = errno;
    ssize_t ignored = write(report[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int error = 0;
  ssize_t failed = read(report[0], &error, sizeof error);
  close(report[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      // The lost child is what the caller learns; a failed resume here adds nothing.
      (void)ResumeDrives();
      return ServiceResult(kErrorGeneralFailure);
    }
  }
  int resumed = ResumeDrives();
  if (failed > 0) return ServiceResult(error == ENOENT ? kErrorFileNotFound : kErrorAccessDenied);
  // A drive that could not be read afresh would show what the program changed wrongly.
  if (resumed) return ServiceResult(resumed);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int HostPathToDosPath(const char* hostPath, char* out) {
  out[0] = '\0';
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::weakly_canonical(hostPath, error);
  if (error) absolute = std::filesystem::absolute(hostPath, error).lexically_normal();
  std::string relative;
  int bestDrive = DriveHolding(Platform(), absolute.string(), relative);
  if (bestDrive < 0) return ServiceResult(kErrorPathNotFound);
  DrivePath path;
  if (FindDrive(bestDrive)->drive->DosPathOf(relative, path) != 0)
    return ServiceResult(kErrorPathNotFound);
  std::string text = std::string(1, static_cast<char>('A' + bestDrive)) + ":";
  for (const std::string& name : path) text += "\\" + name;
  if (path.empty()) text += "\\";
  if (text.size() > 255) return ServiceResult(kErrorPathNotFound);
  std::snprintf(out, 256, "%s", text.c_str());
  return 0;
}

std::string ProgramFolder() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? "" : program.parent_path().string();
}

int MapProgramFolder() {
  std::string folder = ProgramFolder();
  if (folder.empty()) return -1;
  for (int d = 25; d >= 0; --d) {
    DriveSlot& slot = Platform().drives[static_cast<size_t>(d)];
    if (slot.Configured()) continue;
    slot.entry = {d, folder, {}, folder, "the program's own folder"};
    return d;
  }
  return -1;
}

int DosPathToHostPath(const char* dosPath, std::string& hostPath) {
  ResolvedPath resolved;
  if (int error = ResolvePath(dosPath, resolved)) return ServiceResult(error);
  return ServiceResult(FindDrive(resolved.drive)->drive->HostPathOf(resolved.path, hostPath));
}

}  // namespace dos
