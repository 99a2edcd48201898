// REPLIX copying small files out of an image to the host, where the host drive writes them on
// threads of its own: each run is made again the usual way (any other planned test fault turns
// writing behind off), and both must print the same, end the same and leave the same files.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include "copy/tests/replix_fixture.h"

namespace replix_test {
namespace {

namespace fs = std::filesystem;
using testing_support::DosStamp;

// Turns writing behind off and changes nothing else: nothing is written to the source image.
const std::map<std::string, std::string> kUsualWay = {{"TESSARY_FAULT", "image-write:1000000"}};

// Every file below `root`: its bytes and its modification time.
std::map<std::string, std::pair<std::string, int64_t>> HostFiles(const fs::path& root) {
  std::map<std::string, std::pair<std::string, int64_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      files[relative + "/"] = {};
      continue;
    }
    auto stamp = fs::last_write_time(entry.path()).time_since_epoch();
    files[relative] = {testing_support::ReadHostFile(entry.path()),
                       std::chrono::duration_cast<std::chrono::seconds>(stamp).count()};
  }
  return files;
}

// The bytes and stamp of the `f`th file of the `d`th directory of AddTree's, of sizes around
// the copy's chunk and the largest file written behind.
std::pair<std::string, uint32_t> TreeFile(int d, int f, int perDirectory) {
  const size_t sizes[] = {0, 1, 511, 4096, 65519, 65520, 65521, 200000, (1 << 20) + 1, 9000};
  size_t size = sizes[(d * perDirectory + f) % std::size(sizes)];
  return {Pattern(size, static_cast<unsigned>(d * 100 + f)),
          DosStamp(1995 + d, 1 + f % 12, 1 + f, f % 24, f, 2 * (f % 30))};
}

// Three directories of `perDirectory` files each, each with a stamp of its own.
void AddTree(TestDrive& image, int perDirectory) {
  for (int d = 0; d < 3; ++d)
    for (int f = 0; f < perDirectory; ++f) {
      auto [content, stamp] = TreeFile(d, f, perDirectory);
      image.AddFile("SRC\\D" + std::to_string(d) + "\\F" + std::to_string(f) + ".DAT", content,
                    0x20, stamp);
    }
}

struct Outcome {
  RunResult result;
  std::map<std::string, std::pair<std::string, int64_t>> files;
};

// A run from a FAT16 image holding AddTree's files into a host directory, of which `prefill`
// names files that stand before the run (a host name and its bytes).
Outcome CopyOut(const std::vector<std::string>& args, const std::string& console,
                const std::map<std::string, std::string>& prefill,
                const std::map<std::string, std::string>& extra) {
  ReplixRun run(DriveKind::kFat16);
  AddTree(run.source, 12);
  for (const auto& [path, content] : prefill) run.dest.AddFile(path, content);
  Outcome outcome{run.Run(args, console, extra), {}};
  outcome.files = HostFiles(run.dest.HostPath());
  return outcome;
}

struct Case {
  const char* what;
  std::vector<std::string> args;
  std::string console;
  std::map<std::string, std::string> prefill;
  std::string fault;  // a test fault of the runs written behind
};

const Case kCases[] = {
    {"a whole tree",
     {"C:\\SRC\\...*.*", "D:\\OUT\\", "/CREATE", "/NOLIST", "/NOVERIFY"},
     "",
     {},
     ""},
    {"files that stand, the prompt answered",
     {"C:\\SRC\\...*.*", "D:\\OUT\\", "/CREATE", "/NOLIST", "/NOVERIFY"},
     "O\nS\nO\n",
     {{"OUT\\D0\\F3.DAT", "old"}, {"OUT\\D0\\F7.DAT", "old"}, {"OUT\\D2\\F11.DAT", "old"}},
     ""},
    {"one directory for all: the second of a name prompts",
     {"C:\\SRC\\...*.*", "D:\\FLAT\\", "/CREATE", "/NOLIST", "/NOVERIFY", "/FLATTEN"},
     "S\nS\nO\nS\nA\n",
     {},
     ""},
    {"dates of now",
     {"C:\\SRC\\...*.*", "D:\\NOW\\", "/CREATE", "/NOLIST", "/NOVERIFY", "/TOUCH"},
     "",
     {},
     ""},
    {"the first file written behind fails",
     {"C:\\SRC\\...*.*", "D:\\OUT\\", "/CREATE", "/NOLIST", "/NOVERIFY"},
     "",
     {},
     "behind-write:1"},
    {"a file in the middle fails",
     {"C:\\SRC\\...*.*", "D:\\OUT\\", "/CREATE", "/NOLIST", "/NOVERIFY"},
     "",
     {},
     "behind-write:6"},
    {"the last one of a directory fails",
     {"C:\\SRC\\...*.*", "D:\\OUT\\", "/CREATE", "/NOLIST", "/NOVERIFY"},
     "",
     {},
     "behind-write:10"},
};

TEST(ReplixBehind, EveryRunEndsAsTheUsualWay) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> behind;
    if (!c.fault.empty()) behind["TESSARY_FAULT"] = c.fault;
    Outcome usual = CopyOut(c.args, c.console, c.prefill, kUsualWay);
    Outcome written = CopyOut(c.args, c.console, c.prefill, behind);
    EXPECT_EQ(written.result.out, usual.result.out);
    EXPECT_EQ(written.result.err, usual.result.err);
    EXPECT_EQ(written.result.code, usual.result.code);
    EXPECT_EQ(written.files.size(), usual.files.size());
    for (const auto& [path, file] : usual.files) {
      auto found = written.files.find(path);
      ASSERT_NE(found, written.files.end()) << path;
      EXPECT_EQ(found->second.first == file.first, true) << path;
      // A date of now is the time of the write, which differs from run to run.
      if (std::find(c.args.begin(), c.args.end(), "/TOUCH") == c.args.end()) {
        EXPECT_EQ(found->second.second, file.second) << path;
      }
    }
  }
}

// The whole tree arrives whole, with its dates, whichever way it went.
TEST(ReplixBehind, TheTreeArrivesWholeWithItsDates) {
  Outcome written = CopyOut(kCases[0].args, "", {}, {{"TESSARY_FAULT", "behind-write:4"}});
  EXPECT_EQ(written.result.out, "  36 file(s) created.\n");
  EXPECT_EQ(written.result.err, "");
  EXPECT_EQ(written.result.code, 0);
  ReplixRun reference(DriveKind::kFat16);
  AddTree(reference.source, 12);
  for (int d = 0; d < 3; ++d)
    for (int f = 0; f < 12; f += 5) {
      std::string dos = "SRC\\D" + std::to_string(d) + "\\F" + std::to_string(f) + ".DAT";
      std::string host = "out/d" + std::to_string(d) + "/f" + std::to_string(f) + ".dat";
      ASSERT_EQ(written.files.count(host), 1u) << host;
      EXPECT_EQ(written.files[host].first == reference.source.ReadFile(dos), true) << host;
    }
}

// A host disk that fills up: the same file meets it, with the same words, the same answers
// taken, and the same files stand at the end.
TEST(ReplixBehind, AFullHostDiskIsMetAtTheSameFile) {
  testing_support::TempDir mountPoint;
  if (geteuid() != 0 || mount("tessary", mountPoint.path().c_str(), "tmpfs", 0, "size=600k") != 0)
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  std::vector<std::string> args = {"C:\\SRC\\...*.*", "D:\\OUT\\", "/CREATE", "/NOLIST",
                                   "/NOVERIFY"};
  std::string console;
  for (int i = 0; i < 40; ++i) console += i % 7 == 6 ? "R\n" : "S\n";
  ReplixRun run(DriveKind::kFat16);
  AddTree(run.source, 12);
  std::string drives = run.source.DrivesEntry() + ";D=" + mountPoint.path().string();
  Outcome outcomes[2];
  for (int way = 0; way < 2; ++way) {
    std::map<std::string, std::string> env =
        way == 0 ? kUsualWay : std::map<std::string, std::string>{};
    env["TESSARY_DRIVES"] = drives;
    env["TESSARY_CURRENT"] = "C:\\";
    outcomes[way].result = testing_support::RunProgramWithConsole(
        testing_support::ProgramPath("replix"), args, env, console);
    outcomes[way].files = HostFiles(mountPoint.path());
    for (const auto& entry : fs::directory_iterator(mountPoint.path())) fs::remove_all(entry);
  }
  umount(mountPoint.path().c_str());
  EXPECT_NE(outcomes[0].result.err.find("Disk full"), std::string::npos) << outcomes[0].result.err;
  EXPECT_EQ(outcomes[1].result.out, outcomes[0].result.out);
  EXPECT_EQ(outcomes[1].result.err, outcomes[0].result.err);
  EXPECT_EQ(outcomes[1].result.code, outcomes[0].result.code);
  EXPECT_EQ(outcomes[1].files == outcomes[0].files, true);
}

// A kill while files are written behind, once a file is made, half written, written or dated
// (and the other writers wherever they are): each file
// that stands holds the start of its source's bytes, each dated as its source is holds them
// all, and a directory settled before the kill is whole.
TEST(ReplixBehind, AKillLeavesEachFileAPrefixOfItsSourceAndTheDatedOnesWhole) {
  ReplixRun run(DriveKind::kFat16);
  AddTree(run.source, 12);
  for (std::string point :
       {"behind-kill-made", "behind-kill-half", "behind-kill-written", "behind-kill-dated"})
    for (int n : {1, 6, 14, 22}) {
      SCOPED_TRACE(point + ":" + std::to_string(n));
      fs::remove_all(fs::path(run.dest.HostPath()) / "out");
      RunResult result =
          run.Run(kCases[0].args, "", {{"TESSARY_FAULT", point + ":" + std::to_string(n)}});
      EXPECT_EQ(result.code, 128 + SIGKILL);
      auto files = HostFiles(run.dest.HostPath());
      for (int d = 0; d < 3; ++d)
        for (int f = 0; f < 12; ++f) {
          std::string host = "out/d" + std::to_string(d) + "/f" + std::to_string(f) + ".dat";
          auto [content, stamp] = TreeFile(d, f, 12);
          auto found = files.find(host);
          // D0 hands 11 files over (one is too large to be written behind).
          if (n > 11 && d == 0) {
            ASSERT_NE(found, files.end()) << host;
          }
          if (found == files.end()) continue;
          const std::string& stands = found->second.first;
          EXPECT_EQ(content.compare(0, stands.size(), stands), 0) << host;
          bool dated = run.dest.Stamp("OUT\\D" + std::to_string(d) + "\\F" + std::to_string(f) +
                                      ".DAT") == stamp;
          if (dated || (n > 11 && d == 0)) {
            EXPECT_EQ(stands.size(), content.size()) << host;
          }
        }
    }
}

}  // namespace
}  // namespace replix_test
