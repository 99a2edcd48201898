// REPLIX's logic called in this process: where each file of a run goes, and the overwrite
// decision, which lasts for the run that made it and no longer.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "copy/copy_engine.h"
#include "copy/copy_options.h"
#include "copy/replix.h"
#include "lib/walker.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "testing/in_process_run.h"
#include "testing/test_drive.h"

namespace {

using testing_support::AllDriveKinds;
using testing_support::DriveKind;
using testing_support::RunResult;
using testing_support::TestDrive;

// An argument vector that outlives the call it is handed to: REPLIX edits its pieces.
class Arguments {
 public:
  explicit Arguments(const std::vector<std::string>& args) : texts_{"REPLIX"} {
    texts_.insert(texts_.end(), args.begin(), args.end());
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(pointers_.size()) - 1; }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

class ReplixInProcess : public testing::TestWithParam<DriveKind> {
 protected:
  ReplixInProcess() : source_(GetParam(), 'C'), dest_(GetParam(), 'D') {}

  // `memory`: the free memory the run has (TESSARY_MEMORY), where not the default.
  void StartPlatform(std::optional<std::string> memory = {}) {
    dos::PlatformSettings settings;
    settings.memory = memory;
    settings.drives = source_.DrivesEntry() + ";" + dest_.DrivesEntry();
    settings.current = "C:\\";
    settings.date = "1993-01-11";
    ASSERT_EQ(dos::StartPlatform(settings), 0);
  }

  // Each source file of the run that `args` start, and where FormDestinationPath puts it.
  std::string Mapping(const std::vector<std::string>& args) {
    StartPlatform();
    Arguments arguments(args);
    CopyRun run;
    StartCopyRun(run, arguments.argc(), arguments.argv());
    std::string lines;
    int walked =
        run.walker.Start(run.sourceSpec, run.selection, {false, run.options.order}, &run.entry);
    for (; walked > 0; walked = run.walker.Next(&run.entry)) {
      if (FormDestinationPath(run) != 0) return lines + "too long\n";
      lines += std::string(run.walker.EntryPath()) + " -> " + run.destPath + "\n";
    }
    return lines;
  }

  // One whole run of REPLIX in this process, answering its questions with `console`.
  RunResult Run(const std::vector<std::string>& args, const std::string& console) {
    StartPlatform();
    Arguments arguments(args);
    return testing_support::RunInProcess(
        [&arguments] { return RunReplix(arguments.argc(), arguments.argv()); }, console);
  }

  TestDrive source_;
  TestDrive dest_;
};

TEST_P(ReplixInProcess, EachSourceMapsToItsDestination) {
  for (const char* path : {"SRC\\A.TXT", "SRC\\B.DOC", "SRC\\SUB\\C.TXT", "SRC\\SUB\\DEEP\\D.TXT"})
    source_.AddFile(path, "x");
  dest_.AddDirectory("OUT");
  struct Case {
    std::vector<std::string> args;
    std::string mapping;
  } cases[] = {
      {{"C:\\SRC\\*.TXT", "D:\\"}, "C:\\SRC\\A.TXT -> D:\\A.TXT\n"},
      {{"C:\\SRC\\...*.TXT", "D:\\OUT\\*.BAK"},
       "C:\\SRC\\A.TXT -> D:\\OUT\\A.BAK\n"
       "C:\\SRC\\SUB\\C.TXT -> D:\\OUT\\SUB\\C.BAK\n"
       "C:\\SRC\\SUB\\DEEP\\D.TXT -> D:\\OUT\\SUB\\DEEP\\D.BAK\n"},
      {{"C:\\SRC\\...*.TXT", "D:\\OUT", "/FLATTEN"},
       "C:\\SRC\\A.TXT -> D:\\OUT\\A.TXT\n"
       "C:\\SRC\\SUB\\C.TXT -> D:\\OUT\\C.TXT\n"
       "C:\\SRC\\SUB\\DEEP\\D.TXT -> D:\\OUT\\D.TXT\n"},
      {{"C:\\SRC\\SUB\\", "D:\\OUT\\.OLD", "/SUBDIRS"},
       "C:\\SRC\\SUB\\C.TXT -> D:\\OUT\\C.OLD\n"
       "C:\\SRC\\SUB\\DEEP\\D.TXT -> D:\\OUT\\DEEP\\D.OLD\n"},
      {{"C:\\S?C\\*.DOC", "D:\\OUT\\"}, "C:\\SRC\\B.DOC -> D:\\OUT\\SRC\\B.DOC\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Mapping(c.args), c.mapping) << c.args[0] << " " << c.args[1];
}

std::string Asked(const std::string& path) {
  return "  " + path + " exists.\n  Overwrite, Skip, overwrite All, or Quit ? (O,S,A,Q) ";
}

// /OVERWRITE, and the "All" answer that turns it on mid-run, hold for their own run: the next
// run in the same process asks again.
TEST_P(ReplixInProcess, OverwriteDecisionLastsForItsRun) {
  for (const char* name : {"A.TXT", "B.TXT"}) {
    source_.AddFile(std::string("SRC\\") + name, std::string("new ") + name);
    dest_.AddFile(name, "old");
  }
  const std::string overwrote =
      "Overwrote D:\\A.TXT\nOverwrote D:\\B.TXT\n  2 file(s) overwritten,  2 file(s) verified.\n";
  struct Step {
    std::vector<std::string> args;
    std::string console;
    std::string out;
    std::string err;
    int code;
  } steps[] = {
      {{"C:\\SRC\\*.TXT", "D:\\", "/OVERWRITE"}, "", overwrote, "", 0},
      {{"C:\\SRC\\*.TXT", "D:\\"}, "A\n", overwrote, Asked("D:\\A.TXT"), 0},
      {{"C:\\SRC\\*.TXT", "D:\\"},
       "S\nS\n",
       "  0 file(s) created,  0 file(s) verified.\n",
       Asked("D:\\A.TXT") + Asked("D:\\B.TXT"),
       4},
  };
  for (const Step& step : steps) {
    RunResult result = Run(step.args, step.console);
    EXPECT_EQ(result.out, step.out) << step.console;
    EXPECT_EQ(result.err, step.err) << step.console;
    EXPECT_EQ(result.code, step.code) << step.console;
  }
  EXPECT_EQ(dest_.ReadFile("B.TXT"), "new B.TXT");
  EXPECT_EQ(dest_.Problems(), std::nullopt);
}

// The size a source's listing gave only chooses how its bytes are copied: a file that has grown
// or shrunk since, or whose size was not listed, is copied whole, verified or not, also where
// the copy buffer (here one chunk) takes it in several passes.
TEST_P(ReplixInProcess, TheWholeSourceIsCopiedWhateverSizeItsListingGave) {
  std::string content;
  for (size_t i = 0; i < 200000; ++i) content += static_cast<char>('a' + i * 7 % 26);
  const size_t sizes[] = {0, 5000, content.size()};
  for (size_t size : sizes) source_.AddFile("S" + std::to_string(size), content.substr(0, size));
  StartPlatform("65552");
  for (size_t size : sizes)
    for (uint64_t listed : {uint64_t{0}, uint64_t{100}, uint64_t{size}, uint64_t{1} << 40})
      for (bool verify : {false, true}) {
        std::string source = "C:\\S" + std::to_string(size);
        CopyOptions options;
        options.verify = verify;
        dos::Handle handle = kNoHandle;
        ASSERT_EQ(dos::CreateFile("D:\\OUT", 0, handle, dos::Access::kReadWrite), 0);
        EXPECT_EQ(CopyFileData(source.c_str(), listed, "D:\\OUT", handle, options),
                  CopyResult::kDone);
        ASSERT_EQ(dos::CloseFile(handle), 0);
        // An image's drive writes out what it holds back.
        ASSERT_EQ(dos::DiskReset(), 0);
        EXPECT_EQ(dest_.ReadFile("OUT"), content.substr(0, size))
            << size << " listed as " << listed << (verify ? ", verified" : "");
      }
  EXPECT_EQ(dest_.Problems(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Drives, ReplixInProcess, testing::ValuesIn(AllDriveKinds()),
                         [](const auto& info) { return DriveKindName(info.param); });

}  // namespace
