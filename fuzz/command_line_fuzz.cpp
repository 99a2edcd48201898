// The file tools' command lines on random argument vectors: a tool's whole run, so that every
// piece goes through ParseCommandLine and the tool's option handler, and the filespecs it took
// through ValidateFilespec and FullPath, on a small scratch drive C: (made afresh for each
// input) with no answers on the standard input. Run it with -close_fd_mask=3: with the error
// stream closed, REPLIX's questions, which it reads from that stream, find no answer instead of
// waiting for one.
//
// Input: the program name, then the arguments, separated by newlines. A name that is none of
// the tools' picks one by its first character, so that every input runs some tool.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "copy/replix.h"
#include "filetools/flago.h"
#include "filetools/lista.h"
#include "filetools/pruna.h"
#include "filetools/zapf.h"
#include "fuzz/scratch_drive.h"
#include "mover/reloka.h"
#include "platform/process/process.h"

namespace {

using fuzzing::ScratchDirectory;

constexpr size_t kMaxArguments = 24;

struct Tool {
  const char* name;
  int (*run)(int argc, char** argv);
};

constexpr Tool kTools[] = {{"replix", RunReplix}, {"reloka", RelokaMain}, {"flago", FlagoMain},
                           {"zapf", ZapfMain},    {"pruna", PrunaMain},   {"lista", ListaMain}};

const Tool& ChooseTool(const std::string& name) {
  for (const Tool& tool : kTools)
    if (name == tool.name) return tool;
  unsigned char first = name.empty() ? 0 : static_cast<unsigned char>(name[0]);
  return kTools[first % std::size(kTools)];
}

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
  std::vector<std::string> arguments;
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
  const Tool& tool = ChooseTool(arguments[0]);
  // Every exit code is a fair answer to a random command line.
  (void)dos::RunMain(static_cast<int>(arguments.size()), argv.data(), tool.run);
  EmptyScratch();
  return 0;
}
