// Every write of a sequence of file services is the last one that reaches the image, in turn:
// whatever point the interruption hits, fsck.fat finds at worst lost clusters (or a chain
// longer than its file, which it cuts without loss, or a file renamed into another directory
// under both names), never an entry that names free clusters.

#include <filesystem>
#include <sstream>

#include "platform/fat/tests/fat_test_support.h"

namespace fat_test {
namespace {

using testing_support::FsckProblems;
using testing_support::RunProgram;

// What fsck.fat -n may say about an interrupted volume. A long name's slots left in front of
// an entry without their first one (the entry without its long name) are harmless; slots left
// without their entry ("Orphaned long file name part") are not. Where fsck frees clusters (lost
// ones, or the end of a chain longer than its file), FAT32's FSInfo free count is that of the
// FAT on the image, which counts them as taken.
bool Harmless(const std::string& line, bool clustersFreed) {
  static const char* kWithClustersFreed[] = {"Free cluster summary wrong ", "  Auto-correcting."};
  for (const char* start : kWithClustersFreed)
    if (clustersFreed && line.rfind(start, 0) == 0) return true;
  static const char* kHarmless[] = {
      "Reclaimed ", "Long filename fragment ",
      "  (Maybe the start bit is missing on the last fragment)", "  Not auto-correcting this.",
      "Leaving filesystem unchanged.", "FATs differ but appear to be intact.", "  Using first FAT.",
      "  File size is ", "  Truncating file to ",
      // FAT32: the FSInfo counts, unknown while the FAT changes,
      // and the volume marked in use
      "Free cluster summary uninitialized", "Dirty bit is set. Fs was not properly unmounted",
      " Automatically removing dirty bit.",
      // a file renamed into another directory is under both names
      // until its old entry goes
      "  share clusters.", "  Truncating second to 0 bytes.", "/"};
  for (const char* start : kHarmless)
    if (line.rfind(start, 0) == 0) return true;
  return false;
}

class FatInterruptTest : public ImageTest,
                         public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(FatInterruptTest, EveryInterruptionPointLeavesARepairableVolume) {
  const std::string& type = GetParam()[1];
  Format(GetParam(), type == "12" ? 1440 : type == "16" ? 4096 : 40960);
  auto old = dir.WriteFile("old", std::string(3000, 'o'));
  auto staged = dir.WriteFile("staged", "long");
  ASSERT_EQ(Mtools("mcopy", {old.string(), "::/OLD.DAT"}).code, 0);
  ASSERT_EQ(Mtools("mcopy", {staged.string(), "::/A long name.txt"}).code, 0);
  std::string pristine = image + ".pristine";
  std::filesystem::copy_file(image, pristine);
  std::string scenario = testing_support::ProgramPath("fat_scenario");

  auto complete = RunProgram(scenario, {image});
  if (complete.code == 77) GTEST_SKIP() << "built without the test-only fault hooks";
  ASSERT_EQ(complete.code, 0) << complete.err;
  ASSERT_EQ(FsckProblems(image), std::nullopt);

  int n = 1;
  for (; n < 300; ++n) {
    std::filesystem::copy_file(pristine, image, std::filesystem::copy_options::overwrite_existing);
    auto run =
        RunProgram(scenario, {image}, {{"TESSARY_FAULT", "image-write:" + std::to_string(n)}});
    if (run.code == 0) break;
    ASSERT_EQ(run.code, 1) << run.err;
    std::string problems = FsckProblems(image).value_or("");
    bool freed = problems.find("Reclaimed ") != std::string::npos ||
                 problems.find("  Truncating file to ") != std::string::npos;
    std::stringstream lines(problems);
    for (std::string line; std::getline(lines, line);)
      EXPECT_TRUE(Harmless(line, freed)) << "interrupted before write " << n << ": " << line;
  }
  // The small files' data goes in gathered writes.
  EXPECT_GT(n, 40) << "fewer writes than the sequence needs";
  EXPECT_LT(n, 300) << "the sequence never completed";
}

INSTANTIATE_TEST_SUITE_P(Kinds, FatInterruptTest,
                         ::testing::Values(std::vector<std::string>{"-F", "12"},
                                           std::vector<std::string>{"-F", "16", "-s", "1"},
                                           std::vector<std::string>{"-F", "32", "-s", "1"}),
                         [](const auto& info) { return "Fat" + info.param[1]; });

}  // namespace
}  // namespace fat_test
