// MKHELP: compiles a help source into the help file that GUIDA shows and, with -m, into the
// manual pages that the source's .man lines name.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "help/help_compiler.h"
#include "help/man_pages.h"
#include "platform/process/linux_options.h"

namespace {

void WriteUsage() {
  std::fputs(
      "Usage:  mkhelp [-m mandir] source output\n"
      "\tCompiles a help source (.topic NAME lines begin topics) into a GUIDA help file;\n"
      "\t-m also writes the manual pages that its .man lines name into mandir\n",
      stderr);
}

// A failed open leaves the stream in its failed state, in which write and flush do nothing, so the
// one test after the flush catches a bad path as well as a full disk.
[[nodiscard]] bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (out.flush()) return true;
  std::fprintf(stderr, "mkhelp: cannot write %s\n", path.c_str());
  return false;
}

/// The date of the pages: SOURCE_DATE_EPOCH when set (reproducible builds), else today.
std::string PageDate() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  // The environment value counts seconds since 1970; text that does not begin with a number reads
  // as 0 and gives 1970-01-01.
  std::time_t when =
      epoch != nullptr ? static_cast<std::time_t>(std::atoll(epoch)) : std::time(nullptr);
  char date[16];
  // UTC, not local time, so that one epoch value gives the same date in whatever time zone the
  // build runs.
  std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&when));
  return date;
}

[[nodiscard]] bool WriteManPages(const std::string& source, const char* sourceName,
                                 const std::string& dir) {
  std::vector<guida::ManPage> pages;
  guida::CompileError error;
  // The whole list is collected before the first page is rendered, because RenderManPage needs the
  // other pages for its cross references.
  if (!guida::CollectManPages(source, pages, error)) {
    std::fprintf(stderr, "mkhelp: %s:%d: %s\n", sourceName, error.line, error.message.c_str());
    return false;
  }
  std::string suite = std::string("Tessary ") + dos::SuiteVersion();
  for (const guida::ManPage& page : pages) {
    std::string text = guida::RenderManPage(page, PageDate(), suite, pages);
    // The first page that cannot be written ends the run; pages written before it stay in the
    // directory.
    if (!WriteFile(dir + "/" + guida::ManPageFileName(page), text)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int code = 0;
  if (dos::AnswerLinuxOption(
          argc, argv,
          {"mkhelp", "compile a help source into a help file and its manual pages", WriteUsage,
           false},
          code))
    return code;
  const char* manDir = nullptr;
  // Dropping two arguments brings both forms to the same shape: "mkhelp -m man a.src a.hlp" has
  // argc 5, which becomes 3, with the source in argv[1] and the output in argv[2].
  if (argc == 5 && std::string(argv[1]) == "-m") {
    manDir = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 3) {
    WriteUsage();
    return 4;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mkhelp: cannot read %s\n", argv[1]);
    return 4;
  }
  std::ostringstream source;
  source << in.rdbuf();
  std::string output;
  guida::CompileError error;
  if (!guida::CompileHelpSource(source.str(), output, error)) {
    std::fprintf(stderr, "mkhelp: %s:%d: %s\n", argv[1], error.line, error.message.c_str());
    return 4;
  }
  // The output is opened, and so truncated, after the compilation has succeeded; a source with an
  // error leaves an earlier help file as it was.
  if (!WriteFile(argv[2], output)) return 4;
  if (manDir != nullptr && !WriteManPages(source.str(), argv[1], manDir)) return 4;
  return 0;
}
