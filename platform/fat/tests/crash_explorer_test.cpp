// Every state a crash can leave while the programs write an image, judged against the
// promise: each scenario runs once with its image recorded (`sync`, so that its flushes are
// barriers), then the explorer builds every in-order prefix of its writes (what a kill can
// reach, with or without `sync`: WithoutSync checks that a run without it writes the same places
// in the same order) and a seeded sample of reorderings within each epoch (what a
// power loss can reach with `sync` or on a device). TESSARY_CRASH_REORDERINGS sets the sample
// per epoch (default 6) and TESSARY_CRASH_SEED the seed (default 1); the seed and each breaching
// state are printed, so that a failure reproduces.

#include "platform/fat/tests/crash_explorer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/fat/image_drive.h"
#include "platform/fat/tests/fat_test_support.h"
#include "testing/program_run.h"
#include "testing/test_drive.h"

namespace crash_test {
namespace {

using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::RunTool;

struct Kind {
  const char* name;
  const char* fat;
  int sectorSize;
  int kib;
  const char* vhd = nullptr;  // the VHD the raw image is converted into: fixed or dynamic
};

const Kind kKinds[] = {
    {"Fat12", "12", 512, 1440},
    {"Fat16", "16", 512, 4096},
    {"Fat32", "32", 512, 40960},
    {"Fat16Sector4K", "16", 4096, 20480},
    {"Fat32Sector4K", "32", 4096, 300000},
};

// qemu-img leaves out the blocks of a dynamic disk that hold only zeros, so a run that writes
// past the volume's first 2 MiB allocates blocks.
const Kind kVhdKinds[] = {
    {"Fat16DynamicVhd", "16", 512, 8192, "dynamic"},
    {"Fat32DynamicVhd", "32", 512, 40960, "dynamic"},
    {"Fat16FixedVhd", "16", 512, 8192, "fixed"},
};

// Content that no other file of a scenario has: `size` bytes made from `seed`.
std::string Content(const std::string& seed, size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i) text += seed + ":" + std::to_string(i * 7919) + ";";
  text.resize(size);
  return text;
}

// Builds an image's content through the suite's own drive.
class Builder {
 public:
  explicit Builder(const std::string& image) {
    std::string problem;
    drive_ = dos::OpenImageDrive(image, {}, problem);
    EXPECT_TRUE(drive_) << problem;
  }
  void Dir(const std::string& path, const std::string& longName = "") {
    EXPECT_EQ(drive_->MakeDirectoryNamed(fat_test::Path(path), longName), 0) << path;
  }
  void File(const std::string& path, size_t size, const std::string& longName = "") {
    std::unique_ptr<dos::DriveFile> file;
    ASSERT_EQ(drive_->CreateNamed(fat_test::Path(path), longName, 0, false, file), 0) << path;
    std::string content = Content(path, size);
    size_t done = 0;
    ASSERT_EQ(file->Write(content.data(), content.size(), done), 0) << path;
    ASSERT_EQ(file->Close(), 0) << path;
  }

 private:
  std::unique_ptr<dos::Drive> drive_;
};

// A scenario: what the image holds before, what the host drive H: holds, and the run.
struct Scenario {
  const char* name;
  std::function<void(Builder&)> image;
  std::function<void(const testing_support::TempDir&)> host;
  std::string program;
  std::vector<std::string> args;
  std::string options;  // more options of the image's drive entry
  bool moves = false;
  bool sector512Only = false;  // the scenario's point needs 512-byte sectors
};

void SourceTree(const testing_support::TempDir& host) {
  for (int i = 1; i <= 4; ++i)
    host.WriteFile("SRC/F" + std::to_string(i) + ".DAT",
                   Content("src" + std::to_string(i), 900 * i));
  host.WriteFile("SRC/Chapter one of the set.txt", Content("chapter1", 3000));
  // Long names enough that some run of slots crosses from one sector into the next.
  for (int i = 1; i <= 6; ++i)
    host.WriteFile("SRC/Appendix " + std::to_string(i) + " of the long set.txt",
                   Content("appendix" + std::to_string(i), 200 * i));
  host.WriteFile("SRC/Long Directory Name/Chapter two.txt", Content("chapter2", 1500));
  host.WriteFile("SRC/SUB/G1.DAT", Content("g1", 5000));
}

// The tree, and a file that runs from the disk's first block into the next.
void SourceTreeWithABigFile(const testing_support::TempDir& host) {
  SourceTree(host);
  host.WriteFile("SRC/Big file across blocks.dat", Content("big", (2 << 20) + 100000));
}

void NewFiles(const testing_support::TempDir& host) {
  host.WriteFile("NEW/A.DAT", Content("new a", 2500));
  host.WriteFile("NEW/B.DAT", Content("new b", 700));
  host.WriteFile("NEW/C.DAT", Content("new c", 1200));
}

void OldFiles(Builder& image) {
  image.Dir("DST");
  image.File("DST\\A.DAT", 4000);
  image.File("DST\\B.DAT", 300);
  image.File("KEEP.DAT", 2000);
}

void MoveTree(Builder& image) {
  image.Dir("A");
  image.Dir("A\\SRC");
  for (int i = 1; i <= 4; ++i) image.File("A\\SRC\\G" + std::to_string(i) + ".DAT", 1100 * i);
  image.File("A\\SRC\\NOTESO~1.TXT", 800, "Notes on the move.txt");
  image.Dir("A\\SRC\\SUB");
  image.File("A\\SRC\\SUB\\H1.DAT", 2100);
  image.Dir("DST");
  image.File("KEEP.DAT", 1000);
}

const Scenario kScenarios[] = {
    {"ReplixTree",
     [](Builder& image) { image.File("KEEP.DAT", 1500); },
     SourceTree,
     "replix",
     {"H:\\SRC\\...*.*", "D:\\DST\\", "/CREATE"},
     ""},
    // The destination directory's one cluster is full (".", ".." and 14 entries): it grows
    // while new files' chains take clusters in a FAT sector beyond the one that holds its old
    // end, so that every changed FAT sector holds a link.
    {"ReplixGrowsADirectory",
     [](Builder& image) {
       image.Dir("DST");
       for (int i = 0; i < 14; ++i) image.File("DST\\E" + std::to_string(i) + ".DAT", 10);
       image.File("FILLER.DAT", 400 * 512);
     },
     NewFiles,
     "replix",
     {"H:\\NEW\\*.*", "D:\\DST\\"},
     "",
     false,
     true},
    {"ReplixOverwrite",
     OldFiles,
     NewFiles,
     "replix",
     {"H:\\NEW\\*.*", "D:\\DST\\", "/OVERWRITE"},
     ""},
    {"ReplixBackup", OldFiles, NewFiles, "replix", {"H:\\NEW\\*.*", "D:\\DST\\", "/BACKUP"}, ""},
    {"ReplixJoin", OldFiles, NewFiles, "replix", {"H:\\NEW\\*.DAT", "D:\\DST\\ALL.TXT"}, ""},
    {"ZapfTree",
     [](Builder& image) {
       MoveTree(image);
       image.File("A\\SRC\\SUB\\KEEP.TXT", 700);
     },
     nullptr,
     "zapf",
     {"D:\\A\\SRC\\...*.DAT", "/NOCONFIRM"},
     ""},
    // Long names whose slots cross from one sector into the next, deleted: a power loss must
    // never keep the entry's deletion without its slots'.
    {"ZapfLongNames",
     [](Builder& image) {
       image.Dir("L");
       for (int i = 1; i <= 8; ++i)
         image.File("L\\APPEND~" + std::to_string(i) + ".TXT", 300,
                    "Appendix " + std::to_string(i) + " of the long set.txt");
     },
     nullptr,
     "zapf",
     {"D:\\L\\*.TXT", "/NOCONFIRM"},
     "",
     false,
     true},
    {"PrunaTree",
     [](Builder& image) {
       image.Dir("T");
       image.Dir("T\\A");
       image.Dir("T\\A\\B");
       image.Dir("T\\LONGDI~1", "Long directory name");
       image.Dir("KEPT");
       image.File("KEPT\\K.DAT", 600);
     },
     nullptr,
     "pruna",
     {"D:\\T\\...*", "/NOCONFIRM"},
     ""},
    // Relocation on 512-byte sectors, re-creation on 4096-byte ones and on a remote drive.
    {"RelokaMove", MoveTree, nullptr, "reloka", {"D:\\A\\SRC", "D:\\DST\\"}, "", true},
    {"RelokaRecreate", MoveTree, nullptr, "reloka", {"D:\\A\\SRC", "D:\\DST\\"}, ",remote", true},
};

// On VHDs: copies whose writes allocate the disk's blocks.
const Scenario kVhdScenarios[] = {
    {"ReplixTreeIntoNewBlocks",
     [](Builder& image) { image.File("KEEP.DAT", 1500); },
     SourceTreeWithABigFile,
     "replix",
     {"H:\\SRC\\...*.*", "D:\\DST\\", "/CREATE"},
     ""},
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

void PrintTo(const Kind& kind, std::ostream* out) {
  *out << kind.name;
}

size_t FromEnvironment(const char* name, size_t otherwise) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : otherwise;
}

// The run of a scenario on a kind of volume, from an image built for it.
class ScenarioRun : public ::testing::Test {
 protected:
  // Makes the image before the run and the host tree.
  void Prepare(const Scenario& scenario, const Kind& kind) {
    RunResult made =
        RunTool("mkfs.fat", {"-C", "-F", kind.fat, "-S", std::to_string(kind.sectorSize), "-s", "1",
                             pristine, std::to_string(kind.kib)});
    ASSERT_EQ(made.code, 0) << made.err;
    {
      Builder builder(pristine);
      scenario.image(builder);
    }
    ASSERT_EQ(testing_support::FsckProblems(pristine), std::nullopt);
    if (kind.vhd) {
      std::string vhd = Scratch("pristine.vhd");
      RunResult converted = RunTool(
          "qemu-img", {"convert", "-q", "-f", "raw", "-O", "vpc", "-o",
                       std::string("subformat=") + kind.vhd + ",force_size=on", pristine, vhd});
      ASSERT_EQ(converted.code, 0) << converted.err;
      pristine = vhd;
      vhdFooter = testing_support::ReadHostFile(vhd);
      vhdFooter.erase(0, vhdFooter.size() - 512);
    }
    if (scenario.host) scenario.host(host);
  }

  // The raw disk of `image`: the image itself, or what qemu-img extracts from a VHD.
  std::string Disk(const std::string& image) const {
    if (vhdFooter.empty()) return image;
    std::string raw = image + ".raw";
    std::filesystem::remove(raw);
    EXPECT_EQ(RunTool("qemu-img", {"convert", "-q", "-f", "vpc", "-O", "raw", image, raw}).code, 0);
    return raw;
  }

  // Runs the scenario on a copy of the image at `image`, recorded into `record`; false when
  // this build has no recording.
  bool Run(const Scenario& scenario, bool sync, const std::string& image,
           const std::string& record) {
    EXPECT_EQ(RunTool("cp", {"--sparse=always", pristine, image}).code, 0);
    std::string entry = "D=" + image + (sync ? ",sync" : "") + scenario.options;
    auto run = RunProgram(testing_support::ProgramPath(scenario.program), scenario.args,
                          {{"TESSARY_DRIVES", "H=" + host.path().string() + ";" + entry},
                           {"TESSARY_CURRENT", "D:\\"},
                           {"TESSARY_RECORD", record}});
    if (!std::filesystem::exists(record)) return false;
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(testing_support::FsckProblems(Disk(image)), std::nullopt);
    return true;
  }

  std::string Scratch(const std::string& name) const { return (dir.path() / name).string(); }

  testing_support::TempDir dir, host;
  std::string pristine = Scratch("pristine.img");
  std::string vhdFooter;  // of a VHD pristine image
};

using Param = std::tuple<Scenario, Kind>;

class CrashStates : public ScenarioRun, public ::testing::WithParamInterface<Param> {};

TEST_P(CrashStates, EveryStateIsWithinThePromise) {
  const Scenario& scenario = std::get<0>(GetParam());
  const Kind& kind = std::get<1>(GetParam());
  if (scenario.sector512Only && kind.sectorSize != 512) GTEST_SKIP() << "512-byte sectors only";
  ASSERT_NO_FATAL_FAILURE(Prepare(scenario, kind));
  std::string image = Scratch("run.img"), record = Scratch("record");
  if (!Run(scenario, true, image, record)) GTEST_SKIP() << "built without the test-only hooks";
  ASSERT_FALSE(HasFailure());

  Expectation expected;
  expected.before = ReadTree(pristine);
  expected.after = ReadTree(image);
  expected.moves = scenario.moves;
  expected.vhdFooter = vhdFooter;
  ASSERT_TRUE(expected.before.problems.empty());
  ASSERT_TRUE(expected.after.problems.empty());
  ASSERT_NE(expected.before.nodes, expected.after.nodes) << "the run changed nothing";

  Plan plan;
  plan.powerLoss = true;
  plan.sectorSize = static_cast<size_t>(kind.sectorSize);
  plan.reorderingsPerEpoch = FromEnvironment("TESSARY_CRASH_REORDERINGS", 6);
  plan.seed = FromEnvironment("TESSARY_CRASH_SEED", 1);
  Exploration found = Explore(pristine, ReadRecord(record), Scratch("state.img"), expected, plan);
  std::cout << scenario.name << " on " << kind.name << ", seed " << plan.seed << ": "
            << Summary(found) << "\n";
  if (std::getenv("TESSARY_CRASH_EXAMPLES"))
    for (const auto& [what, example] : found.examples) std::cout << what << ": " << example;
  EXPECT_EQ(found.breachingStates, 0u) << "seed " << plan.seed;
  for (const std::string& breach : found.breaches) ADD_FAILURE() << breach;
}

// The judge of a VHD state's container, on a disk made by qemu-img and changed as a faulty
// allocation would leave it.
TEST(VhdContainer, EachDamageIsABreachAndACutAllocationIsNot) {
  testing_support::TempDir dir;
  std::string raw = (dir.path() / "disk.img").string(), vhd = (dir.path() / "disk.vhd").string();
  ASSERT_EQ(RunTool("mkfs.fat", {"-C", "-F", "16", "-s", "1", raw, "8192"}).code, 0);
  ASSERT_EQ(RunTool("qemu-img", {"convert", "-q", "-f", "raw", "-O", "vpc", "-o",
                                 "subformat=dynamic,force_size=on", raw, vhd})
                .code,
            0);
  const std::string made = testing_support::ReadHostFile(vhd);
  const std::string footer = made.substr(made.size() - 512);
  const std::string block(512 + (2 << 20), '\0');  // a block with its bitmap, named by nothing
  std::string damagedCopy = made;
  damagedCopy[70] ^= 1;
  struct Case {
    const char* what;
    std::string bytes;
    std::string breach;  // empty: none
  } cases[] = {
      {"as made", made, ""},
      {"one block not named yet", made.substr(0, made.size() - 512) + block + footer, ""},
      {"two blocks not named", made.substr(0, made.size() - 512) + block + block + footer,
       "the VHD file holds 2 blocks its table does not name"},
      {"no footer at the end", made.substr(0, made.size() - 512) + block,
       "the VHD file does not end in its footer"},
      {"the copy at offset 0 changed", damagedCopy,
       "the VHD footer's copy at offset 0 differs from its footer"},
      {"half a block", made.substr(0, made.size() - 512) + block.substr(0, 4096) + footer,
       "the VHD file's size is no whole number of blocks"},
  };
  Expectation expected;
  expected.before = expected.after = ReadTree(vhd);
  expected.vhdFooter = footer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(vhd, std::ios::binary | std::ios::trunc) << c.bytes;
    Verdict verdict = Judge(vhd, expected);
    EXPECT_EQ(verdict.breaches.empty() ? "" : verdict.breaches.front(), c.breach);
    EXPECT_EQ(verdict.classes.count(kUnnamedBlock), c.bytes.size() == made.size() + block.size());
  }
}

// The places and lengths of a record's writes, in order, without its flushes.
std::vector<std::pair<uint64_t, size_t>> Places(const std::vector<Recorded>& record) {
  std::vector<std::pair<uint64_t, size_t>> places;
  for (const Recorded& item : record)
    if (!item.barrier) places.emplace_back(item.offset, item.bytes.size());
  return places;
}

// The prefixes that a kill reaches are the same without `sync`: the run writes the same places
// in the same order, and only its flushes are no-ops.
class WithoutSyncRun : public ScenarioRun {
 protected:
  void Check(const Scenario& scenario, const Kind& kind) {
    ASSERT_NO_FATAL_FAILURE(Prepare(scenario, kind));
    std::string synced = Scratch("synced"), unsynced = Scratch("unsynced");
    if (!Run(scenario, true, Scratch("a.img"), synced)) GTEST_SKIP() << "no test-only hooks";
    ASSERT_TRUE(Run(scenario, false, Scratch("b.img"), unsynced));
    std::vector<Recorded> withSync = ReadRecord(synced);
    EXPECT_EQ(Places(withSync), Places(ReadRecord(unsynced)));
    EXPECT_GT(withSync.size(), Places(withSync).size()) << "no barrier with sync";
  }
};

class WithoutSync : public WithoutSyncRun, public ::testing::WithParamInterface<Scenario> {};

TEST_P(WithoutSync, TheRunWritesTheSamePlacesInTheSameOrder) {
  Check(GetParam(), kKinds[1]);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, WithoutSync, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// The same on VHDs, where a dynamic disk's allocations have barriers of their own.
class WithoutSyncOnVhd : public WithoutSyncRun, public ::testing::WithParamInterface<Kind> {};

TEST_P(WithoutSyncOnVhd, TheRunWritesTheSamePlacesInTheSameOrder) {
  Check(kVhdScenarios[0], GetParam());
}

INSTANTIATE_TEST_SUITE_P(Kinds, WithoutSyncOnVhd, ::testing::ValuesIn(kVhdKinds),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Scenarios, CrashStates,
                         ::testing::Combine(::testing::ValuesIn(kScenarios),
                                            ::testing::ValuesIn(kKinds)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(Vhd, CrashStates,
                         ::testing::Combine(::testing::ValuesIn(kVhdScenarios),
                                            ::testing::ValuesIn(kVhdKinds)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace crash_test
