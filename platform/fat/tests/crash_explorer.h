#pragma once

// The states a crash can leave on an image, built from the record of a program's writes (a
// RecordingStore log): every in-order prefix, which a kill can reach, and where the medium must
// survive power loss, within each epoch between two barriers a bounded number of random
// choices of each sector written in the epoch at one of its versions (or as it was before).
// Each state is judged by fsck.fat -n and by the suite's own reading against the trees before
// and after the run: what it finds is a set of classes, each one either within the promise or
// a breach.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace crash_test {

/// One write of a recorded run (offset and bytes), or a barrier.
struct Recorded {
  bool barrier = false;
  uint64_t offset = 0;
  std::string bytes;
};

/// The records of the log at `path`, in order; throws when it is malformed.
std::vector<Recorded> ReadRecord(const std::string& path);

/// A file or directory as the suite reads it.
struct Node {
  bool directory = false;
  std::string content;
  std::string longName;
  bool operator==(const Node&) const = default;
};

/// Every file and directory of a volume by DOS path from the root ("DST\\F1.DAT"); a
/// directory below the root that does not begin with "." and ".." is noted in `problems`.
struct Tree {
  std::map<std::string, Node> nodes;
  std::vector<std::string> problems;  // reads that failed
};

/// Reads the volume of the image file at `image` (a raw image or a VHD) through the suite's FAT
/// drive.
Tree ReadTree(const std::string& image);

/// What a run is to do: the trees before and after it, and whether it moves entries between
/// directories (then two entries of one file or directory, or an empty file where a moved
/// directory is to be, are an interrupted move).
struct Expectation {
  Tree before, after;
  bool moves = false;
  // For a VHD, the footer it had before the run: every state must end in it (a dynamic disk
  // begins with it too), hold at most one block its table does not name, and convert to raw.
  // Empty for a raw image.
  std::string vhdFooter;
};

/// The classes within the promise.
inline constexpr const char* kClean = "clean";
inline constexpr const char* kLostClusters = "lost clusters";
inline constexpr const char* kFatsDiffer = "second FAT behind";
inline constexpr const char* kMarkedInUse = "marked in use";
inline constexpr const char* kNoLongName = "file without its long name";
inline constexpr const char* kLongChain = "chain longer than its file";
inline constexpr const char* kInterruptedMove = "interrupted move";
inline constexpr const char* kUnfinished = "files of the batch missing or empty";
inline constexpr const char* kUnnamedBlock = "a block the table does not name yet";

/// The classes of one state, and what in it breaks the promise.
struct Verdict {
  std::set<std::string> classes;
  std::vector<std::string> breaches;
  std::string fsck;  // what fsck.fat -n said
};

/// Judges the image at `image`.
Verdict Judge(const std::string& image, const Expectation& expected);

/// How to explore.
struct Plan {
  bool powerLoss = false;  // also the reorderings within each epoch
  size_t reorderingsPerEpoch = 8;
  size_t sectorSize = 512;  // the unit a write may be cut into
  uint64_t seed = 1;
  size_t maxBreachesShown = 5;
};

/// What an exploration found.
struct Exploration {
  size_t states = 0;
  size_t prefixes = 0;
  size_t reorderings = 0;
  size_t epochs = 0;
  std::map<std::string, size_t> classes;        // states per class
  std::map<std::string, std::string> examples;  // per class its first state, and fsck's words
  std::vector<std::string> breaches;            // the first few, each naming its state
  size_t breachingStates = 0;
};

/// Builds every state from `pristine` (the image before the run) and `record` on a scratch
/// copy at `work`, and judges each.
Exploration Explore(const std::string& pristine, const std::vector<Recorded>& record,
                    const std::string& work, const Expectation& expected, const Plan& plan);

/// One line per class: "lost clusters 12, clean 40".
std::string Summary(const Exploration& found);

}  // namespace crash_test
