// How many system calls the programs make per file on a host drive, counted with strace: a
// run over many files less a run over few, in as many directories, divided by the difference.
// The memory allocator's calls are left out (the sanitizers' allocator maps every large block).

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "testing/program_run.h"
#include "testing/traced_run.h"

namespace {

using testing_support::TempDir;

constexpr int kDirectories = 4;

// Fills `root`/SRC with `perDirectory` files of 4 KiB (and as many .BAK files) in each of
// kDirectories directories.
void MakeTree(const TempDir& root, int perDirectory) {
  std::string block(4096, 'x');
  for (int d = 0; d < kDirectories; ++d)
    for (int f = 0; f < perDirectory; ++f) {
      std::string name = "src/d" + std::to_string(d) + "/f" + std::to_string(f);
      root.WriteFile(name + ".dat", block);
      root.WriteFile(name + ".bak", "b");
    }
}

long CountedCalls(const TempDir& root, const std::string& program,
                  const std::vector<std::string>& args, const std::string& input = "") {
  auto traced = testing_support::RunTraced(
      program, args, {{"TESSARY_DRIVES", "X=" + root.path().string()}, {"TESSARY_CURRENT", "X:\\"}},
      "trace=!mmap,munmap,madvise,mprotect,brk", input);
  EXPECT_EQ(traced.run.code, 0) << traced.run.err;
  return static_cast<long>(traced.lines.size());
}

struct PerFile {
  double copied = 0;
  double deleted = 0;
  double listed = 0;          // LISTA /BARE, per entry
  double deletedQuietly = 0;  // ZAPF /NOCONFIRM /NOLIST
};

// The host drive reads a directory changed in the last tenth of a second afresh at each use
// (its stamp cannot yet vouch for its names): the counts wait until the tree is quiet.
void LetSettle() {
  usleep(150000);
}

PerFile Measure(int perDirectory) {
  TempDir root;
  MakeTree(root, perDirectory);
  LetSettle();
  PerFile calls;
  calls.listed = static_cast<double>(CountedCalls(root, "lista", {"X:\\SRC\\...*.*", "/BARE"}));
  calls.copied = static_cast<double>(CountedCalls(
      root, "replix", {"X:\\SRC\\...*.DAT", "X:\\DST\\", "/CREATE", "/NOLIST", "/NOVERIFY"}));
  calls.deleted = static_cast<double>(CountedCalls(root, "zapf", {"X:\\SRC\\...*.BAK"}, "Y\n"));
  LetSettle();
  calls.deletedQuietly = static_cast<double>(
      CountedCalls(root, "zapf", {"X:\\SRC\\...*.DAT", "/NOCONFIRM", "/NOLIST"}));
  return calls;
}

TEST(HostCalls, CopiesAndDeletionsStayWithinTheirCallsPerFile) {
  PerFile few = Measure(5), many = Measure(30);
  double files = kDirectories * (30 - 5);
  double perCopy = (many.copied - few.copied) / files;
  double perDeletion = (many.deleted - few.deleted) / files;
  RecordProperty("calls_per_copied_file", std::to_string(perCopy));
  RecordProperty("calls_per_deleted_file", std::to_string(perDeletion));
  // A quarter of a call per file is left for reading the larger directories in more pieces.
  EXPECT_LE(perCopy, 12.25);
  EXPECT_LE(perDeletion, 5.25);
}

// The calls of one copy from host drive to host drive per file, with the options `extra`.
double CopyCallsPerFile(const std::vector<std::string>& extra) {
  auto calls = [&](int perDirectory) {
    TempDir root;
    MakeTree(root, perDirectory);
    LetSettle();
    std::vector<std::string> args = {"X:\\SRC\\...*.DAT", "X:\\DST\\", "/CREATE", "/NOLIST"};
    args.insert(args.end(), extra.begin(), extra.end());
    return static_cast<double>(CountedCalls(root, "replix", args));
  };
  return (calls(30) - calls(5)) / (kDirectories * (30 - 5));
}

// Each file: the walk's stat and attribute read; the destination's directory checked, the
// file created and the directory's new stamp taken (so that a change beside the copy shows at
// once); the source opened, its bytes moved inside the host, its end seen, closed; the stamp
// and the close. Verifying reads the source and the copy back once more.
TEST(HostCalls, AHostToHostCopyMakesElevenCallsPerFileAndTwoMoreToVerify) {
  double unverified = CopyCallsPerFile({"/NOVERIFY"});
  double verified = CopyCallsPerFile({});
  RecordProperty("calls_per_unverified_copy", std::to_string(unverified));
  RecordProperty("calls_per_verified_copy", std::to_string(verified));
  EXPECT_LE(unverified, 11.25);
  EXPECT_LE(verified, 13.25);
}

// A bare listing reads of each entry only the stored attribute that hides it or not; a quiet
// delete adds the stat for its size and the unlink, the directory checked once.
TEST(HostCalls, ListingsAndQuietDeletionsReadOnlyWhatTheyUse) {
  PerFile few = Measure(5), many = Measure(30);
  double files = kDirectories * (30 - 5);
  double perEntry = (many.listed - few.listed) / (2 * files);
  double perDeletion = (many.deletedQuietly - few.deletedQuietly) / files;
  RecordProperty("calls_per_listed_entry", std::to_string(perEntry));
  RecordProperty("calls_per_quietly_deleted_file", std::to_string(perDeletion));
  EXPECT_LE(perEntry, 1.1);
  EXPECT_LE(perDeletion, 3.1);
}

}  // namespace
