#pragma once

// The directory walker: turns a filespec into the entries that the selection picks.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "lib/selection.h"
#include "platform/services/dos_types.h"

/// One selected entry, as handed to the tool.
struct FoundEntry {
  uint8_t attribute = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint64_t size = 0;  // bytes; host files may exceed 32 bits
  char name[13] = {};
};

/// How the matches of one directory are ordered; ties go by name, other values act as 1.
enum WalkOrder : int {
  kOrderNone = 0,
  kOrderName = 1,
  kOrderExtension = 2,
  kOrderDate = 3,
  kOrderSize = 4
};

/// Told the path of a directory (as Walker::Directory spells it); false ends the walk.
using DirectoryVisit = std::function<bool(const char* directory)>;

/// How a walk goes besides what it selects.
struct WalkOptions {
  bool childrenFirst = false;  // a directory's subdirectories before its own matches
  WalkOrder order = kOrderName;
  // What the tool reads of each delivered entry (dos::EntryField bits) besides its name and
  // directory bit; the walk adds what the selection and the order need, and the rest of an
  // entry may be left unread (0, default attribute bits).
  uint8_t fields = dos::kEveryField;
};

/// What Start and Next return besides a delivery (1, 2) and the end (0): refusals, after
/// which the walk is over and the tool decides how its run ends.
inline constexpr int kWalkOutOfMemory = -3;   // the program's memory cannot hold the matches
inline constexpr int kWalkBadRecursion = -4;  // a directory component after `...`

struct WalkState;

/// One walk of a filespec: reads each directory once and hands the matches over one by one,
/// with the path of their directory. Owns everything the walk holds until it is destroyed or
/// started anew; one moved from may only be destroyed or assigned.
class Walker {
 public:
  Walker();
  ~Walker();
  Walker(Walker&&) noexcept;
  Walker& operator=(Walker&&) noexcept;

  /// Prepares the walk of `filespec` by `selection` (copied), reads the first directory and
  /// delivers the first match into `entry`. Returns 2 when an entry was delivered, 0 when
  /// nothing matches, or a refusal. A directory or an entry whose path would pass 255
  /// characters is skipped with "Path too long, skipped: %s\n".
  /// `visit`, when given, is told each existing directory that the walk reads at a level where
  /// it matches entries, the first one included, empty ones too, once it has been read and
  /// before its entries are delivered; when it answers false the walk ends there (Next returns
  /// 0).
  [[nodiscard]] int Start(const char* filespec, const SelectionRecord& selection,
                          WalkOptions options, FoundEntry* entry, const DirectoryVisit& visit = {});

  /// Delivers the next match: 1, 2 when a new directory was entered first, 0 at the end, or a
  /// refusal. A directory that cannot be read to its end (a damaged disk) gives the matches
  /// that could be read; after them "Error reading directory %s: %s\n" names it and the
  /// system's text for the error, and the walk goes on with the next directory.
  [[nodiscard]] int Next(FoundEntry* entry);
  /// True when the next Next delivers a match of the current directory that it already holds:
  /// it reads nothing and writes no message.
  [[nodiscard]] bool NextAtHand() const;

  /// True when this walk has reported a directory that it could not read to its end, so that
  /// the tool's exit code says that not everything was done.
  [[nodiscard]] bool Failed() const;

  /// The directory of the entry delivered last, as the filespec spells it: empty, or ending in
  /// a backslash or a colon. Valid until the next Next.
  [[nodiscard]] const char* Directory() const;

  /// The path of the entry delivered last: its directory and its name (at most 255
  /// characters). Valid until the next Next.
  [[nodiscard]] const char* EntryPath() const;

  /// The matches of the entry's directory that the next calls of Next deliver, in that order,
  /// before any other entry. Valid until the next Next.
  [[nodiscard]] std::span<const FoundEntry> Upcoming() const;

 private:
  std::unique_ptr<WalkState> state_;
};

/// File mode matches names; directory mode also keeps `.` and `..` away from wildcards.
enum MatchMode { kFileMode = 0, kDirectoryMode = 1 };

/// True when `name` matches any element of the comma-separated pattern `list`.
bool MatchNameList(const char* list, const char* name, MatchMode mode);
