#include "platform/fat/tests/crash_explorer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/fat/image_drive.h"
#include "platform/fat/vhd_format.h"
#include "testing/program_run.h"
#include "testing/test_drive.h"

namespace crash_test {

namespace {

uint64_t TakeNumber(std::istream& in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    int byte = in.get();
    if (byte == EOF) throw std::runtime_error("the record ends inside a write");
    value |= uint64_t(byte) << (8 * i);
  }
  return value;
}

// Reads `dir` and everything below it into `tree`.
void ReadDirectory(dos::Drive& drive, const dos::DrivePath& dir, Tree& tree) {
  std::vector<dos::DirEntry> entries;
  std::string shown;
  for (const std::string& part : dir) shown += (shown.empty() ? "" : "\\") + part;
  if (int error = drive.ListDirectory(dir, entries)) {
    tree.problems.push_back("\\" + shown + ": listing fails with error " + std::to_string(error));
    return;
  }
  bool dotsFirst = entries.size() >= 2 && entries[0].name == "." && entries[1].name == "..";
  if (!dir.empty() && !dotsFirst)
    tree.problems.push_back("\\" + shown + ": no \".\" and \"..\" at its start");
  for (const dos::DirEntry& entry : entries) {
    if (entry.name == "." || entry.name == ".." || (entry.attribute & dos::kAttrVolume)) continue;
    dos::DrivePath path = dir;
    path.push_back(entry.name);
    std::string key = shown.empty() ? entry.name : shown + "\\" + entry.name;
    Node node;
    node.longName = entry.longName;
    node.directory = entry.attribute & dos::kAttrDirectory;
    if (node.directory) {
      tree.nodes[key] = node;
      ReadDirectory(drive, path, tree);
      continue;
    }
    std::unique_ptr<dos::DriveFile> file;
    int error = drive.Open(path, dos::Access::kRead, file);
    char buffer[16384];
    for (size_t done = 0; !error; node.content.append(buffer, done)) {
      error = file->Read(buffer, sizeof buffer, done);
      if (!error && done == 0) break;
    }
    if (error)
      tree.problems.push_back("\\" + key + ": reading fails with error " + std::to_string(error));
    tree.nodes[key] = node;
  }
}

// `count` bytes of the file at `path` from `offset`, fewer at its end. Only the parts needed
// are read: a state's whole file in memory each time would bloat the process that forks the
// checkers.
std::string ReadAt(const std::string& path, uint64_t offset, size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

// The blocks of the dynamic VHD at `image` (`size` bytes) past the last one its table names,
// the footer left out; nullopt when they are no whole number of blocks.
std::optional<uint64_t> UnnamedBlocks(const std::string& image, uint64_t size) {
  auto field = [&](uint64_t at, int bytes) {
    std::string read = ReadAt(image, at, static_cast<size_t>(bytes));
    return read.size() == size_t(bytes)
               ? dos::VhdGet(reinterpret_cast<const uint8_t*>(read.data()), bytes)
               : ~uint64_t{0};
  };
  uint64_t header = field(dos::kVhdDataOffset, 8);
  if (header > size) return std::nullopt;
  uint64_t table = field(header + dos::kVhdTableOffset, 8);
  uint64_t entries = field(header + dos::kVhdTableEntries, 4);
  uint64_t blockBytes = field(header + dos::kVhdBlockSize, 4);
  uint64_t inFile = (blockBytes / 512 / 8 + 511) / 512 * 512 + blockBytes;  // with its bitmap
  if (table > size || entries > size / 4) return std::nullopt;
  std::string names = ReadAt(image, table, static_cast<size_t>(entries * 4));
  if (names.size() != entries * 4) return std::nullopt;
  uint64_t end = (table + entries * 4 + 511) / 512 * 512;
  for (uint64_t i = 0; i < entries; ++i) {
    uint64_t sector = dos::VhdGet(reinterpret_cast<const uint8_t*>(names.data()) + 4 * i, 4);
    if (sector != dos::kVhdUnallocated) end = std::max(end, sector * 512 + inFile);
  }
  uint64_t rest = size - dos::kVhdFooterBytes;
  if (end > rest || (rest - end) % inFile) return std::nullopt;
  return (rest - end) / inFile;
}

// A VHD state's container: the file ends in its footer, a dynamic disk's copy at offset 0 is
// the same, at most one block lies past the ones the table names (an allocation cut short), and
// qemu-img extracts the disk. Returns the raw disk it extracted, or nullopt.
std::optional<std::string> JudgeContainer(const std::string& image, const std::string& footer,
                                          Verdict& verdict) {
  uint64_t size = std::filesystem::file_size(image);
  bool dynamic = dos::VhdGet(reinterpret_cast<const uint8_t*>(footer.data()) + dos::kVhdDiskType,
                             4) == dos::kVhdDynamic;
  if (size < 2 * footer.size() || ReadAt(image, size - footer.size(), footer.size()) != footer)
    verdict.breaches.push_back("the VHD file does not end in its footer");
  else if (dynamic && ReadAt(image, 0, footer.size()) != footer)
    verdict.breaches.push_back("the VHD footer's copy at offset 0 differs from its footer");
  else if (std::optional<uint64_t> unnamed = dynamic ? UnnamedBlocks(image, size) : 0; !unnamed)
    verdict.breaches.push_back("the VHD file's size is no whole number of blocks");
  else if (*unnamed > 1)
    verdict.breaches.push_back("the VHD file holds " + std::to_string(*unnamed) +
                               " blocks its table does not name");
  else if (*unnamed == 1)
    verdict.classes.insert(kUnnamedBlock);
  std::string raw = image + ".raw";
  std::filesystem::remove(raw);
  testing_support::RunResult converted =
      testing_support::RunTool("qemu-img", {"convert", "-q", "-f", "vpc", "-O", "raw", image, raw});
  if (converted.code == 0) return raw;
  verdict.breaches.push_back("qemu-img cannot convert the VHD: " + converted.err);
  return std::nullopt;
}

// fsck.fat's findings, each line as a class (or a breach).
void JudgeFsck(const std::string& image, bool moves, Verdict& verdict) {
  std::optional<std::string> problems = testing_support::FsckProblems(image);
  if (!problems) return;
  verdict.fsck = *problems;
  struct Finding {
    const char* start;
    const char* what;  // nullptr: a line that goes with the finding before it
  };
  static const Finding kFindings[] = {
      {"Reclaimed ", kLostClusters},
      {"Free cluster summary wrong ", kLostClusters},
      {"Free cluster summary uninitialized", kLostClusters},
      {"FATs differ but appear to be intact.", kFatsDiffer},
      // FAT32: a run stopped between its first write and its last write-back
      {"Dirty bit is set. Fs was not properly unmounted", kMarkedInUse},
      {" Automatically removing dirty bit.", nullptr},
      {"Long filename fragment ", kNoLongName},
      {"  File size is ", kLongChain},
      {"  share clusters.", kInterruptedMove},
      // a moved directory's ".." already names its new parent, seen from its old one
      {"  Invalid '..' entry in the second slot. Fixing.", kInterruptedMove},
      {"  Auto-correcting.", nullptr},
      {"  Using first FAT.", nullptr},
      {"  (Maybe the start bit is missing on the last fragment)", nullptr},
      {"  Not auto-correcting this.", nullptr},
      {"  Truncating file to ", nullptr},
      {"  Truncating second to 0 bytes.", nullptr},
      {"Leaving filesystem unchanged.", nullptr},
      {"/", nullptr},
  };
  std::stringstream lines(*problems);
  bool shared = false;
  for (std::string line; std::getline(lines, line);) {
    const Finding* found = nullptr;
    for (const Finding& finding : kFindings)
      if (line.rfind(finding.start, 0) == 0) found = &finding;
    // fsck cuts the second of two entries that share clusters, and then finds its size too
    // large for what is left: one finding.
    shared |= found && found->what == kInterruptedMove;
    bool cut = line.size() > 32 &&
               line.compare(line.size() - 32, 32, "cluster chain length is 0 bytes.") == 0;
    if (shared && cut) continue;
    if (!found) {
      verdict.breaches.push_back("fsck.fat: " + line);
    } else if (found->what == kInterruptedMove && !moves) {
      verdict.breaches.push_back("fsck.fat: two entries share clusters");
    } else if (found->what) {
      verdict.classes.insert(found->what);
    }
  }
}

const Node* FileAt(const Tree& tree, const std::string& path) {
  auto at = tree.nodes.find(path);
  return at == tree.nodes.end() || at->second.directory ? nullptr : &at->second;
}

bool IsDirectory(const Tree& tree, const std::string& path) {
  auto at = tree.nodes.find(path);
  return at != tree.nodes.end() && at->second.directory;
}

// Each file and directory of the state: what it held before the run, what it holds after it,
// or a documented step between.
void JudgeEntries(const Tree& state, const Expectation& expected, Verdict& verdict) {
  const Tree& before = expected.before;
  const Tree& after = expected.after;
  bool oldPlaces = false, newPlaces = false;
  for (const auto& [path, node] : state.nodes) {
    if (node.directory) {
      if (!IsDirectory(before, path) && !IsDirectory(after, path))
        verdict.breaches.push_back(path + ": a directory neither before nor after the run");
      oldPlaces |= IsDirectory(before, path) && !IsDirectory(after, path);
      newPlaces |= IsDirectory(after, path) && !IsDirectory(before, path);
      continue;
    }
    const Node* was = FileAt(before, path);
    const Node* will = FileAt(after, path);
    const Node* matched = will && will->content == node.content ? will
                          : was && was->content == node.content ? was
                                                                : nullptr;
    if (matched && node.longName != matched->longName) {
      if (node.longName.empty())
        verdict.classes.insert(kNoLongName);
      else
        verdict.breaches.push_back(path + ": long name \"" + node.longName + "\" for \"" +
                                   matched->longName + "\"");
    }
    if (matched) continue;
    if (node.content.empty() && will) {
      verdict.classes.insert(kUnfinished);
    } else if (node.content.empty() && expected.moves && IsDirectory(after, path)) {
      verdict.classes.insert(kInterruptedMove);  // the placeholder of a moved directory
    } else {
      verdict.breaches.push_back(path + ": damaged (" + std::to_string(node.content.size()) +
                                 " bytes, none of what it held or is to hold)");
    }
  }
  if (expected.moves && oldPlaces && newPlaces) verdict.classes.insert(kInterruptedMove);
}

// A file that the run keeps (its content is there after it) is at its old place or a new one;
// a directory that stays where it was is there.
void JudgeKept(const Tree& state, const Expectation& expected, Verdict& verdict) {
  std::map<std::string, std::vector<std::string>> placesAfter;
  for (const auto& [path, node] : expected.after.nodes)
    if (!node.directory) placesAfter[node.content].push_back(path);
  for (const auto& [path, node] : expected.before.nodes) {
    if (node.directory) {
      if (IsDirectory(expected.after, path) && !IsDirectory(state, path))
        verdict.breaches.push_back(path + ": a directory lost");
      continue;
    }
    auto kept = placesAfter.find(node.content);
    if (kept == placesAfter.end()) continue;  // deleted or overwritten by the run
    const Node* here = FileAt(state, path);
    size_t places = here && here->content == node.content;
    for (const std::string& place : kept->second) {
      const Node* there = FileAt(state, place);
      places += place != path && there && there->content == node.content;
    }
    if (places == 0) verdict.breaches.push_back(path + ": lost");
    if (places > 1 && !expected.moves) verdict.breaches.push_back(path + ": under two names");
    if (places > 1 && expected.moves) verdict.classes.insert(kInterruptedMove);
  }
}

// What the run makes or replaces and the state lacks yet.
void JudgeUnfinished(const Tree& state, const Expectation& expected, Verdict& verdict) {
  for (const auto& [path, node] : expected.after.nodes) {
    const Node* was = FileAt(expected.before, path);
    bool old = node.directory ? IsDirectory(expected.before, path) : was != nullptr;
    bool replaced = !node.directory && was && was->content != node.content;
    if ((!old || replaced) && !state.nodes.count(path)) verdict.classes.insert(kUnfinished);
  }
}

// The working image, changed one write piece at a time.
class Working {
 public:
  Working(const std::string& pristine, const std::string& path) : path_(path) {
    // The copy keeps the holes of a large image.
    if (testing_support::RunTool("cp", {"--sparse=always", pristine, path}).code != 0)
      throw std::runtime_error("cannot copy " + pristine);
    fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
  }
  ~Working() { close(fd_); }
  void Put(uint64_t offset, const std::string& bytes) {
    if (pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)) !=
        static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("cannot write " + path_);
  }
  // Bytes past the end of the file read as zeros.
  std::string Get(uint64_t offset, size_t count) {
    std::string bytes(count, '\0');
    if (pread(fd_, bytes.data(), count, static_cast<off_t>(offset)) < 0)
      throw std::runtime_error("cannot read " + path_);
    return bytes;
  }
  uint64_t Size() const {
    struct stat status;
    if (fstat(fd_, &status) != 0) throw std::runtime_error("cannot measure " + path_);
    return static_cast<uint64_t>(status.st_size);
  }
  // A medium that grows (a dynamic VHD) is cut back to `size` when a state does not keep the
  // writes past it.
  void Truncate(uint64_t size) {
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0)
      throw std::runtime_error("cannot truncate " + path_);
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// A recorded write cut at sector boundaries: a power loss may keep any of its sectors.
struct Piece {
  uint64_t offset;
  std::string bytes;
  bool endsWrite;  // the last piece of its write
  bool middle;     // the piece that ends the first half of a write of several
};

std::vector<std::vector<Piece>> Epochs(const std::vector<Recorded>& record, size_t sectorSize) {
  std::vector<std::vector<Piece>> epochs(1);
  for (const Recorded& item : record) {
    if (item.barrier) {
      if (!epochs.back().empty()) epochs.emplace_back();
      continue;
    }
    std::vector<Piece> pieces;
    for (uint64_t at = item.offset, end = item.offset + item.bytes.size(); at < end;) {
      uint64_t next = std::min<uint64_t>(end, (at / sectorSize + 1) * sectorSize);
      pieces.push_back({at, item.bytes.substr(at - item.offset, next - at), false, false});
      at = next;
    }
    if (pieces.empty()) continue;
    pieces.back().endsWrite = true;
    if (pieces.size() > 1) pieces[pieces.size() / 2 - 1].middle = true;
    epochs.back().insert(epochs.back().end(), pieces.begin(), pieces.end());
  }
  if (epochs.back().empty()) epochs.pop_back();
  return epochs;
}

}  // namespace

std::vector<Recorded> ReadRecord(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<Recorded> record;
  for (int kind = in.get(); kind != EOF; kind = in.get()) {
    Recorded item;
    if (kind == 'B') {
      item.barrier = true;
    } else if (kind == 'W') {
      item.offset = TakeNumber(in, 8);
      item.bytes.resize(TakeNumber(in, 4));
      if (!in.read(item.bytes.data(), static_cast<std::streamsize>(item.bytes.size())))
        throw std::runtime_error("the record ends inside a write");
    } else {
      throw std::runtime_error("not a record of writes: " + path);
    }
    record.push_back(std::move(item));
  }
  return record;
}

Tree ReadTree(const std::string& image) {
  Tree tree;
  std::string problem;
  auto drive = dos::OpenImageDrive(image, {}, problem);
  if (!drive) {
    tree.problems.push_back("cannot mount: " + problem);
    return tree;
  }
  ReadDirectory(*drive, {}, tree);
  return tree;
}

Verdict Judge(const std::string& image, const Expectation& expected) {
  Verdict verdict;
  std::optional<std::string> disk = image;
  if (!expected.vhdFooter.empty()) disk = JudgeContainer(image, expected.vhdFooter, verdict);
  if (disk) JudgeFsck(*disk, expected.moves, verdict);
  Tree state = ReadTree(image);
  for (const std::string& problem : state.problems) verdict.breaches.push_back(problem);
  JudgeEntries(state, expected, verdict);
  JudgeKept(state, expected, verdict);
  JudgeUnfinished(state, expected, verdict);
  // Clean: fsck finds nothing, whatever of the run is still to come.
  bool clean = true;
  for (const std::string& what : verdict.classes)
    clean &= what == kUnfinished || what == kUnnamedBlock;
  if (clean) verdict.classes.insert(kClean);
  return verdict;
}

Exploration Explore(const std::string& pristine, const std::vector<Recorded>& record,
                    const std::string& work, const Expectation& expected, const Plan& plan) {
  Exploration found;
  Working image(pristine, work);
  std::mt19937_64 random(plan.seed);
  auto judge = [&](const std::string& state) {
    Verdict verdict = Judge(work, expected);
    ++found.states;
    for (const std::string& what : verdict.classes) {
      ++found.classes[what];
      found.examples.try_emplace(what, state + "\n" + verdict.fsck);
    }
    if (verdict.breaches.empty()) return;
    ++found.breachingStates;
    if (found.breaches.size() < plan.maxBreachesShown)
      found.breaches.push_back(state + ": " + verdict.breaches.front() +
                               (verdict.breaches.size() > 1 ? " (and more)" : ""));
  };
  judge("before the run");
  std::vector<std::vector<Piece>> epochs = Epochs(record, plan.sectorSize);
  found.epochs = epochs.size();
  size_t piecesDone = 0;
  for (size_t e = 0; e < epochs.size(); ++e) {
    const std::vector<Piece>& epoch = epochs[e];
    if (plan.powerLoss && epoch.size() > 1) {
      // Each sector of the epoch at one of its versions, or as it was before the epoch; the
      // file is as long as the furthest write a state keeps, and no shorter than before.
      struct Version {
        std::string bytes;
        uint64_t reach;  // the end of the furthest write in it
      };
      uint64_t size = image.Size();
      std::map<uint64_t, std::vector<Version>> versions;
      for (const Piece& piece : epoch) {
        uint64_t sector = piece.offset / plan.sectorSize * plan.sectorSize;
        auto& list = versions[sector];
        if (list.empty()) list.push_back({image.Get(sector, plan.sectorSize), size});
        Version next = list.back();
        next.bytes.replace(piece.offset - sector, piece.bytes.size(), piece.bytes);
        next.reach = std::max(next.reach, piece.offset + piece.bytes.size());
        list.push_back(next);
      }
      for (size_t r = 0; r < plan.reorderingsPerEpoch; ++r) {
        std::ostringstream picks;
        uint64_t reach = size;
        for (const auto& [sector, list] : versions) {
          size_t pick = std::uniform_int_distribution<size_t>(0, list.size() - 1)(random);
          image.Put(sector, list[pick].bytes);
          reach = std::max(reach, list[pick].reach);
          picks << ' ' << sector / plan.sectorSize << '@' << pick;
        }
        image.Truncate(reach);
        judge("power loss in epoch " + std::to_string(e) + " (sector@version:" + picks.str() + ")");
        ++found.reorderings;
      }
      for (const auto& [sector, list] : versions) image.Put(sector, list.front().bytes);
      image.Truncate(size);
    }
    for (const Piece& piece : epoch) {
      image.Put(piece.offset, piece.bytes);
      ++piecesDone;
      if (piece.endsWrite || piece.middle) {
        judge("kill after write piece " + std::to_string(piecesDone));
        ++found.prefixes;
      }
    }
  }
  return found;
}

std::string Summary(const Exploration& found) {
  std::string text = std::to_string(found.states) + " states (" + std::to_string(found.prefixes) +
                     " prefixes, " + std::to_string(found.reorderings) + " reorderings in " +
                     std::to_string(found.epochs) + " epochs):";
  for (const auto& [what, count] : found.classes)
    text += " " + what + " " + std::to_string(count) + ",";
  text += " outside the promise " + std::to_string(found.breachingStates);
  return text;
}

}  // namespace crash_test
