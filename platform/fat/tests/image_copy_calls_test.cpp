// The system calls of REPLIX copying host files into an image, counted with strace: on the host
// side per file copied (a run over many files less a run over few), and the flushes of a copy
// with `sync` whose long names cross from one directory sector into the next.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "platform/fat/tests/fat_test_support.h"
#include "testing/program_run.h"
#include "testing/traced_run.h"

namespace fat_test {
namespace {

constexpr int kDirectories = 4;

// The calls of a copy of `perDirectory` 3 KiB files in each of kDirectories directories into
// the image that concern the source files: those that name one, those on a descriptor opened
// on one (up to its close) and the attribute reads. (How often the directories are read again
// depends on how recently they changed.)
long HostSideCalls(const std::string& image, int perDirectory) {
  testing_support::TempDir host;
  for (int d = 0; d < kDirectories; ++d)
    for (int f = 0; f < perDirectory; ++f)
      host.WriteFile("src/d" + std::to_string(d) + "/f" + std::to_string(f) + ".dat",
                     std::string(3000, 'x'));
  // A directory changed within the last tenth of a second is read again at each look; once
  // they are older, the count is the copy's alone.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto traced =
      testing_support::RunTraced("replix",
                                 {"H:\\SRC\\...*.*", "X:\\T" + std::to_string(perDirectory) + "\\",
                                  "/CREATE", "/NOLIST", "/NOVERIFY"},
                                 {{"TESSARY_DRIVES", "X=" + image + ";H=" + host.path().string()}});
  EXPECT_EQ(traced.run.code, 0) << traced.run.err;
  static const std::regex opened(R"re(open\w*\(.*\.dat".*= (\d+)$)re");
  static const std::regex onDescriptor(R"re(^\d+ +(\w+)\((\d+)[,)])re");
  std::set<std::string> sources;
  long calls = 0;
  for (const std::string& line : traced.lines) {
    std::smatch match;
    bool counted = line.find(".dat\"") != std::string::npos ||
                   line.find("xattr") != std::string::npos ||
                   line.find("syscall_0x1d0") != std::string::npos;  // getxattrat
    if (std::regex_search(line, match, opened)) sources.insert(match[1]);
    if (std::regex_search(line, match, onDescriptor) && sources.count(match[2])) {
      counted = true;
      if (match[1] == "close") sources.erase(match[2]);
    }
    calls += counted;
  }
  return calls;
}

// Each file: the walk's look at it, then one open, one read, one close; no second look at a
// size the walk has seen or the short read has found.
TEST_F(ImageTest, ACopyIntoAnImageMakesFewCallsPerFileOnTheHost) {
  Format({"-F", "16"}, 16384);
  double few = static_cast<double>(HostSideCalls(image, 5));
  double many = static_cast<double>(HostSideCalls(image, 30));
  double perFile = (many - few) / (kDirectories * (30 - 5));
  RecordProperty("host_calls_per_file", std::to_string(perFile));
  EXPECT_LE(perFile, 5.25);
  EXPECT_EQ(testing_support::FsckProblems(image), std::nullopt);
}

// With `sync` the flushes go per batch, not per file, also where a long name's slots cross
// from one directory sector into the next.
TEST_F(ImageTest, LongNamesCrossingSectorsShareTheirBatchesFlushes) {
  Format({"-F", "16"}, 16384);
  testing_support::TempDir files;
  const int kFiles = 100;
  auto name = [](int i) {
    return "small file with a long name, number " + std::to_string(i) + ".dat";
  };
  for (int i = 0; i < kFiles; ++i) files.WriteFile(name(i), std::to_string(i));
  size_t flushes = TracedCopy("X=" + image + ",sync", files, "fdatasync").size();
  RecordProperty("flushes", std::to_string(flushes));
  // Five slots a file: 500 slots fill 32 root sectors, and every third run or so crosses into
  // the next one. A batch or a few (a batch is written back after a second at the latest).
  EXPECT_LE(flushes, 20u);
  EXPECT_EQ(testing_support::FsckProblems(image), std::nullopt);
  testing_support::RunResult listing = Mtools("mdir", {"-b", "::/"});
  for (int i = 0; i < kFiles; ++i)
    EXPECT_NE(listing.out.find("::/" + name(i) + "\n"), std::string::npos) << i;
}

// The reads of `image` among the traced `lines` (openat and pread64 traced): those of the
// descriptor its last open returned.
long CountImageReads(const std::vector<std::string>& lines, const std::string& image) {
  std::string imageFd;
  long reads = 0;
  static const std::regex opened(R"re(openat\(.*"([^"]*)".*= (\d+)$)re");
  for (const std::string& line : lines) {
    std::smatch match;
    if (std::regex_search(line, match, opened) && match[1] == image) imageFd = match[2];
    reads += !imageFd.empty() && line.find("pread64(" + imageFd + ",") != std::string::npos;
  }
  return reads;
}

// The reads of the image in a copy of `directories` directories of three small files each into
// it (a fresh image: the directories are all made by the copy).
long ImageReads(const std::string& image, int directories) {
  testing_support::TempDir host;
  for (int d = 0; d < directories; ++d)
    for (int f = 0; f < 3; ++f)
      host.WriteFile("src/d" + std::to_string(d) + "/f" + std::to_string(f) + ".dat", "data");
  auto traced = testing_support::RunTraced(
      "replix",
      {"H:\\SRC\\...*.*", "X:\\" + std::to_string(directories) + "\\", "/CREATE", "/NOLIST",
       "/NOVERIFY"},
      {{"TESSARY_DRIVES", "X=" + image + ";H=" + host.path().string()}}, "trace=openat,pread64");
  EXPECT_EQ(traced.run.code, 0) << traced.run.err;
  return CountImageReads(traced.lines, image);
}

// A directory the copy makes is known from the cluster it zeroed: filling it reads nothing of
// the image (where the copy has gone past the data, a fresh image holds a hole that the host
// reads slowly).
TEST_F(ImageTest, ADirectoryTheCopyMadeIsFilledWithoutReadingTheImage) {
  Format({"-F", "16"}, 16384);
  long few = ImageReads(image, 2);
  long many = ImageReads(image, 12);
  RecordProperty("image_reads", std::to_string(few) + " " + std::to_string(many));
  EXPECT_EQ(many, few);
  EXPECT_EQ(testing_support::FsckProblems(image), std::nullopt);
}

// Out of the image, the small files that follow one another are read ahead: a read of the
// image serves many of them.
TEST_F(ImageTest, ACopyOutOfAnImageReadsAhead) {
  Format({"-F", "16"}, 16384);
  testing_support::TempDir files;
  const int kFiles = 100;
  for (int i = 0; i < kFiles; ++i)
    files.WriteFile("F" + std::to_string(1000 + i) + ".DAT", std::string(3000, 'a' + i % 26));
  ASSERT_EQ(TracedCopy("X=" + image, files, "pwrite64").empty(), false);
  testing_support::TempDir back;
  auto traced = testing_support::RunTraced(
      "replix", {"X:\\*.DAT", "H:\\", "/NOLIST"},
      {{"TESSARY_DRIVES", "X=" + image + ";H=" + back.path().string()}}, "trace=openat,pread64");
  ASSERT_EQ(traced.run.code, 0) << traced.run.err;
  long reads = CountImageReads(traced.lines, image);
  RecordProperty("image_reads", std::to_string(reads));
  // The mount, the FAT, the root's 32 sectors, and the files' data five at a time.
  EXPECT_LE(reads, 60);
  for (int i = 0; i < kFiles; i += 33)
    EXPECT_EQ(testing_support::ReadHostFile(
                  (back.path() / ("f" + std::to_string(1000 + i) + ".dat")).string()),
              std::string(3000, 'a' + i % 26));
}

// The calls of a copy out of the image of `perDirectory` files in each of kDirectories
// directories: {creates of a file on a thread other than the run's own, the run's own calls}.
std::pair<long, long> OutOfImageCalls(const std::string& image, int perDirectory) {
  testing_support::TempDir host;
  for (int d = 0; d < kDirectories; ++d)
    for (int f = 0; f < perDirectory; ++f)
      host.WriteFile("src/d" + std::to_string(d) + "/f" + std::to_string(f) + ".dat",
                     std::string(3000 + f, 'a' + f % 26));
  std::string name = "\\O" + std::to_string(perDirectory) + "\\";
  std::map<std::string, std::string> drives = {
      {"TESSARY_DRIVES", "X=" + image + ";H=" + host.path().string()}};
  testing_support::RunResult in = testing_support::RunProgram(
      testing_support::ProgramPath("replix"),
      {"H:\\SRC\\...*.*", "X:" + name, "/CREATE", "/NOLIST", "/NOVERIFY"}, drives);
  EXPECT_EQ(in.code, 0) << in.err;
  auto traced = testing_support::RunTraced(
      "replix", {"X:" + name + "...*.*", "H:" + name, "/CREATE", "/NOLIST", "/NOVERIFY"}, drives);
  EXPECT_EQ(traced.run.code, 0) << traced.run.err;
  static const std::regex pid(R"re(^(\d+) )re");
  std::smatch match;
  std::string main = std::regex_search(traced.lines.front(), match, pid) ? match[1].str() : "";
  long elsewhere = 0, own = 0;
  for (const std::string& line : traced.lines) {
    bool mine = line.rfind(main + " ", 0) == 0;
    // A call cut short in the log by another thread's goes on as "resumed"; the handing over
    // between the threads (futex) is no host work.
    own += mine && line.find("resumed>") == std::string::npos &&
           line.find(" futex(") == std::string::npos;
    elsewhere += !mine && line.find("O_CREAT") != std::string::npos &&
                 line.find(".dat\"") != std::string::npos;
  }
  for (int d = 0; d < kDirectories; ++d)
    EXPECT_EQ(testing_support::ReadHostFile(host.path() / ("o" + std::to_string(perDirectory)) /
                                            ("d" + std::to_string(d)) / "f1.dat"),
              std::string(3001, 'b'));
  return {elsewhere, own};
}

// Out of the image, the files of each directory are made on the host drive's worker threads;
// the run's own thread makes no host call of its own per file but the image's reads, which
// serve many files each (the usual way makes seven per file).
TEST_F(ImageTest, ACopyOutOfAnImageMakesItsFilesOnWorkerThreads) {
  Format({"-F", "16"}, 16384);
  auto [fewElsewhere, few] = OutOfImageCalls(image, 5);
  auto [manyElsewhere, many] = OutOfImageCalls(image, 30);
  EXPECT_EQ(fewElsewhere, kDirectories * 5);
  EXPECT_EQ(manyElsewhere, kDirectories * 30);
  double perFile = static_cast<double>(many - few) / (kDirectories * (30 - 5));
  RecordProperty("own_calls_per_file", std::to_string(perFile));
  EXPECT_LE(perFile, 0.5);
}

// A directory read where the clusters in use end reads no further: the free space of an image
// may be a hole of a sparse file, which the host's read-ahead fills with zeroed pages, slowly.
// A fixed root directory is read whole, not sector by sector.
TEST_F(ImageTest, ReadsAheadStopWhereTheClustersInUseEnd) {
  Format({"-F", "16"}, 16384);
  ASSERT_EQ(Mtools("mmd", {"::/SRC"}).code, 0);
  testing_support::TempDir files;
  for (int i = 0; i < 10; ++i) files.WriteFile("F" + std::to_string(i) + ".DAT", "data");
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(
        Mtools("mcopy", {(files.path() / ("F" + std::to_string(i) + ".DAT")).string(), "::/SRC/"})
            .code,
        0);
  ASSERT_EQ(Mtools("mmd", {"::/DST"}).code, 0);
  dos::FatGeometry geometry = Geometry();
  std::string bytes = Bytes();
  uint32_t last = 2;
  uint64_t fat = uint64_t{geometry.reservedSectors} * geometry.bytesPerSector;
  for (uint32_t cluster = 2; cluster < geometry.clusterCount + 2; ++cluster)
    if (bytes[fat + 2 * cluster] != 0 || bytes[fat + 2 * cluster + 1] != 0) last = cluster;
  uint64_t inUseEnd = uint64_t{geometry.ClusterSector(last + 1)} * geometry.bytesPerSector;

  auto traced =
      testing_support::RunTraced("reloka", {"X:\\SRC", "X:\\DST\\", "/NOLIST"},
                                 {{"TESSARY_DRIVES", "X=" + image}}, "trace=openat,pread64");
  ASSERT_EQ(traced.run.code, 0) << traced.run.err;
  std::string imageFd;
  long reads = 0;
  static const std::regex opened(R"re(openat\(.*"([^"]*)".*= (\d+)$)re");
  static const std::regex read(R"re(pread64\((\d+), .*, (\d+), (\d+)\) = )re");
  for (const std::string& line : traced.lines) {
    std::smatch match;
    if (std::regex_search(line, match, opened) && match[1] == image) imageFd = match[2];
    if (!std::regex_search(line, match, read) || match[1] != imageFd) continue;
    // (The mount's look at the image's last sector lies beyond the clusters, and is no read
    // ahead.)
    uint64_t offset = std::stoull(match[3]);
    if (offset >= inUseEnd) continue;
    ++reads;
    EXPECT_LE(offset + std::stoull(match[2]), inUseEnd) << line;
  }
  RecordProperty("image_reads", std::to_string(reads));
  // The mount, the FAT, and the root directory's 32 sectors in one read each time it is
  // scanned.
  EXPECT_GT(reads, 0);
  EXPECT_LE(reads, 20);
  EXPECT_EQ(testing_support::FsckProblems(image), std::nullopt);
}

}  // namespace
}  // namespace fat_test
