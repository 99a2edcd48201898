// One file tool's command line on random argument vectors: the tool's whole run, so that every
// piece goes through ParseCommandLine and the tool's option handler, and the filespecs it took
// through ValidateFilespec and FullPath, on a small scratch drive C: (made afresh for each
// input) with no answers on the standard input. The tool is chosen at build time
// (FUZZED_TOOL_MAIN). Run it with -close_fd_mask=3: with the error stream closed, REPLIX's
// questions, which it reads from that stream, find no answer instead of waiting for one.
//
// Input: the arguments, separated by newlines.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/scratch_drive.h"
#include "platform/process/process.h"

int FUZZED_TOOL_MAIN(int argc, char** argv);

namespace {

using fuzzing::ScratchDirectory;

constexpr size_t kMaxArguments = 24;

/// Empties the scratch drive of what the last run left.
void EmptyScratch() {
  for (const auto& entry : std::filesystem::directory_iterator(ScratchDirectory()))
    std::filesystem::remove_all(entry.path());
}

/// C:\A.TXT, C:\SRC\B.DAT and the empty directory C:\SRC\SUB, for the filespecs to find.
void PopulateScratch() {
  const std::filesystem::path root = ScratchDirectory();
  std::filesystem::create_directories(root / "src" / "sub");
  for (const char* name : {"a.txt", "src/b.dat"}) {
    std::FILE* file = std::fopen((root / name).c_str(), "w");
    if (!file) std::abort();
    std::fputs("text\n", file);
    std::fclose(file);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::MakeScratchDrive("cmdline-fuzz");
  setenv("TESSARY_DATE", "1993-01-11", 1);
  unsetenv("COMSPEC");
  int null = open("/dev/null", O_RDONLY);
  if (null < 0 || dup2(null, 0) < 0) std::abort();
  close(null);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments{"tool"};
  std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= text.size() && arguments.size() <= kMaxArguments;) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    arguments.push_back(text.substr(start, end - start).c_str());  // a C string ends at a NUL
    start = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  PopulateScratch();
  // Every exit code is a fair answer to a random command line.
  (void)dos::RunMain(static_cast<int>(arguments.size()), argv.data(), FUZZED_TOOL_MAIN);
  EmptyScratch();
  return 0;
}
