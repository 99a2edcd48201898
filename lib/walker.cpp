#include "lib/walker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <type_traits>

#include "lib/text.h"
#include "platform/services/dos.h"
#include "platform/services/dos_error.h"
#include "platform/services/dos_name.h"
#include "platform/services/shown_text.h"

namespace {

// A directory path leaves room for the search pattern `*.*` within the 255 of a path; an entry
// is delivered only where its name fits after the path.
constexpr size_t kLongestDirectory = kTextSize - 1 - 3;
constexpr uint8_t kEveryEntry = 0xFF;

/// A growing array of plain records in the program's memory; records are taken from the front,
/// and the memory goes back once the last one is taken.
template <typename T>
struct Block {
  static_assert(std::is_trivially_copyable_v<T>);
  T* items = nullptr;
  size_t count = 0;
  size_t capacity = 0;
  size_t next = 0;

  bool Empty() const { return next == count; }

  /// False when the program's memory cannot hold one more record.
  [[nodiscard]] bool Push(const T& item) {
    if (count == capacity && !Grow()) return false;
    items[count++] = item;
    return true;
  }

  T Take() {
    T item = items[next++];
    if (Empty()) Release();
    return item;
  }

  void Release() {
    if (items != nullptr) dos::ReleaseMemory(items);
    *this = Block{};
  }

 private:
  bool Grow() {
    size_t larger = capacity == 0 ? 16 : capacity * 2;
    T* moved = static_cast<T*>(dos::AllocateMemory(larger * sizeof(T)));
    if (moved == nullptr) return false;
    if (count > 0) std::memcpy(static_cast<void*>(moved), items, count * sizeof(T));
    if (items != nullptr) dos::ReleaseMemory(items);
    items = moved;
    capacity = larger;
    return true;
  }
};

struct DirectoryName {
  char name[13];
};

/// A directory suspended while the walk is below it.
struct Frame {
  Block<FoundEntry> matches;
  Block<DirectoryName> subdirectories;
  const char* cursor;
  size_t pathEnd;
  int readError;
  Frame* below;
};

}  // namespace

struct WalkState {
  WalkState() = default;
  WalkState(const WalkState&) = delete;
  WalkState& operator=(const WalkState&) = delete;
  ~WalkState();

  char path[kTextSize] = {};  // the directory being read or delivered
  size_t pathEnd = 0;
  char entryPath[kTextSize] = {};  // the delivered entry's directory and name
  char pattern[kTextSize] = {};
  const char* cursor = nullptr;  // the directory components not yet consumed
  // Where the last `...` stood: the directory pattern ends there, and the cursor stays there
  // while the walk recurses. Kept beside the text, so that no byte of a filespec can act as it.
  const char* recursion = nullptr;
  const char* filePattern = nullptr;
  Block<FoundEntry> matches;
  Block<DirectoryName> subdirectories;
  // The error that ended the reading of the current directory, reported after its matches.
  int readError = 0;
  bool failed = false;   // some directory was reported
  bool stopped = false;  // the directory visit ended the walk
  bool outOfMemory = false;
  Frame* stack = nullptr;
  SelectionRecord selection;
  WalkOptions options;
  uint8_t fields = 0;  // what the drive is asked to read of each entry
  DirectoryVisit visit;
};

namespace {

bool IsPatternEnd(char c) {
  return c == '\0' || c == '\\' || c == ',';
}

bool OnRecursion(const WalkState& walk) {
  return walk.cursor == walk.recursion;
}

/// Whether the span [p, pe) of a pattern matches the span [t, te) of a name.
bool MatchComponent(const char* p, const char* pe, const char* t, const char* te) {
  while (true) {
    if (p == pe && t == te) return true;
    if (p != pe && *p == '?' && t != te) {
      ++p, ++t;
      continue;
    }
    if (p != pe && *p == '*') {
      while (p != pe && *p == '*') ++p;
      if (p == pe) return true;
      for (const char* at = t; at != te; ++at)
        if (*at == *p && MatchComponent(p, pe, at, te)) return true;
      return false;
    }
    if (p == pe || t == te || *p != *t) return false;
    ++p, ++t;
  }
}

/// One pattern element against a name.
bool MatchName(const char* pattern, const char* name, MatchMode mode) {
  const char* end = pattern;
  while (!IsPatternEnd(*end)) ++end;
  size_t nameLength = std::strlen(name);
  if (mode == kDirectoryMode && name[0] == '.')
    return static_cast<size_t>(end - pattern) == nameLength &&
           std::memcmp(pattern, name, nameLength) == 0;
  const char* nameEnd = name + nameLength;
  const char* patternDot = std::find(pattern, end, '.');
  const char* nameDot = std::find(name, nameEnd, '.');
  const char* patternExtension = patternDot == end ? end : patternDot + 1;
  const char* nameExtension = nameDot == nameEnd ? nameEnd : nameDot + 1;
  return MatchComponent(pattern, patternDot, name, nameDot) &&
         MatchComponent(patternExtension, end, nameExtension, nameEnd);
}

const char* Extension(const char* name) {
  const char* dot = std::strchr(name, '.');
  return dot == nullptr ? "" : dot + 1;
}

/// True when `a` sorts strictly before `b` in `order`; ties of the order's key go by name.
bool SortsBefore(const FoundEntry& a, const FoundEntry& b, WalkOrder order) {
  switch (order) {
    case kOrderExtension:
      if (int c = std::strcmp(Extension(a.name), Extension(b.name))) return c < 0;
      break;
    case kOrderDate:
      if (a.date != b.date) return a.date < b.date;
      if (a.time != b.time) return a.time < b.time;
      break;
    case kOrderSize:
      if (a.size != b.size) return a.size < b.size;
      break;
    default:
      break;
  }
  return std::strcmp(a.name, b.name) < 0;
}

// Inserting each new entry in front of the first one it does not sort after leaves equal keys
// newest first; reversing the enumeration and sorting stably gives the same order in
// O(n log n). Order 0 is the reversal alone. Distinct keys already in order (as a drive that
// lists by name delivers them) stay as they are.
void OrderMatches(WalkState& walk) {
  FoundEntry* first = walk.matches.items;
  FoundEntry* last = first + walk.matches.count;
  WalkOrder order = walk.options.order;
  auto notBefore = [order](const FoundEntry& a, const FoundEntry& b) {
    return !SortsBefore(a, b, order);
  };
  if (order != kOrderNone && std::adjacent_find(first, last, notBefore) == last) return;
  std::reverse(first, last);
  if (order == kOrderNone) return;
  std::stable_sort(first, last, [order](const FoundEntry& a, const FoundEntry& b) {
    return SortsBefore(a, b, order);
  });
}

void OrderSubdirectories(WalkState& walk) {
  DirectoryName* first = walk.subdirectories.items;
  DirectoryName* last = first + walk.subdirectories.count;
  auto before = [](const DirectoryName& a, const DirectoryName& b) {
    return std::strcmp(a.name, b.name) < 0;
  };
  if (std::adjacent_find(first, last, std::not_fn(before)) == last) return;
  std::reverse(first, last);
  std::stable_sort(first, last, before);
}

/// `output` = the first `length` characters of `path`, then `tail`; the caller has checked that
/// they fit in kTextSize.
void Join(char* output, const char* path, size_t length, const char* tail) {
  std::memcpy(output, path, length);
  std::memcpy(output + length, tail, std::strlen(tail) + 1);
}

/// Reports a directory (`separator` "\\") or an entry ("") that a path cannot hold.
void ReportTooLong(const WalkState& walk, const char* tail, size_t length, const char* separator) {
  std::string shown = dos::ShownText(std::string(walk.path) + std::string(tail, length));
  std::fprintf(stderr, "Path too long, skipped: %s%s\n", shown.c_str(), separator);
}

bool Selected(const WalkState& walk, const dos::FindData& data) {
  const SelectionRecord& selection = walk.selection;
  uint32_t stamp = static_cast<uint32_t>(data.date) << 16 | data.time;
  uint16_t required = selection.requiredAttributes;
  if (required != 0 && (data.attribute & required) == 0) return false;
  if (data.attribute & selection.excludedAttributes) return false;
  if (!MatchNameList(walk.filePattern, data.name, kFileMode)) return false;
  if (data.size > selection.maximumSize || data.size < selection.minimumSize) return false;
  if (stamp < selection.since || stamp >= selection.before) return false;
  return selection.excludeList[0] == '\0' ||
         !MatchNameList(selection.excludeList, data.name, kFileMode);
}

/// Records the error that ended the enumeration of the current directory, unless it only says
/// that the directory has nothing (more) to give.
void NoteReadError(WalkState& walk, int error) {
  if (error != dos::kErrorNoMoreFiles && error != dos::kErrorFileNotFound &&
      error != dos::kErrorPathNotFound)
    walk.readError = error;
}

/// "Error reading directory %s: %s\n" for `directory`, shown without its trailing backslash
/// unless it is a root.
void ReportDirectoryError(WalkState& walk, std::string_view directory, int error) {
  size_t length = directory.size();
  bool root =
      length > 0 && directory[length - 1] == '\\' && (length == 1 || directory[length - 2] == ':');
  if (length > 0 && directory[length - 1] == '\\' && !root) --length;
  std::fflush(stdout);
  std::fprintf(stderr, "Error reading directory %s: %s\n",
               dos::ShownText(directory.substr(0, length)).c_str(), dos::DosErrorText(error));
  walk.failed = true;
}

/// The error that ended the reading of the current directory, once its matches are out.
void ReportReadError(WalkState& walk) {
  if (walk.readError == 0) return;
  ReportDirectoryError(walk, std::string_view(walk.path, walk.pathEnd), walk.readError);
  walk.readError = 0;
}

/// True when the walk enters the subdirectory `name` of the current directory: a recursion
/// enters every one but `.` and `..`, a directory component those that it matches.
bool MatchesSubdirectory(const WalkState& walk, const char* name) {
  if (OnRecursion(walk)) return name[0] != '.';
  return MatchNameList(walk.cursor, name, kDirectoryMode);
}

/// Walks into the literal components at the cursor; false when the path would grow too long.
bool EnterLiteralComponents(WalkState& walk) {
  while (*walk.cursor != '\0') {
    const char* end = walk.cursor;
    while (*end != '\0' && *end != '\\') ++end;
    static constexpr std::string_view kWildcards = "*?";
    if (std::find_first_of(walk.cursor, end, kWildcards.begin(), kWildcards.end()) != end) break;
    size_t length = static_cast<size_t>(end - walk.cursor);
    if (walk.pathEnd + length + 1 > kLongestDirectory) {
      ReportTooLong(walk, walk.cursor, length, "\\");
      return false;
    }
    std::memcpy(walk.path + walk.pathEnd, walk.cursor, length);
    walk.pathEnd += length;
    walk.path[walk.pathEnd++] = '\\';
    walk.path[walk.pathEnd] = '\0';
    walk.cursor = *end == '\\' ? end + 1 : end;
  }
  return true;
}

void OutOfMemory(WalkState& walk) {
  walk.outOfMemory = true;
}

/// Reads the directory that the path and the cursor designate into the current lists.
void ScanDirectory(WalkState& walk) {
  if (!EnterLiteralComponents(walk)) return;
  // The directory pattern ends where the recursion begins, so both stop at a terminator.
  bool finalLevel = *walk.cursor == '\0';
  bool collectSubdirectories = *walk.cursor != '\0' || OnRecursion(walk);
  char search[kTextSize];
  Join(search, walk.path, walk.pathEnd, "*.*");
  dos::FindData data;
  // Files whose names cannot be selected are left unread by the platform.
  dos::NameFilter wanted = [finalLevel, &walk](const char* name) {
    return finalLevel && MatchNameList(walk.filePattern, name, kFileMode);
  };
  int found = dos::FindFirst(search, kEveryEntry, data, wanted, walk.fields);
  bool exists = found == 0 || dos::DosError() != dos::kErrorPathNotFound;
  for (; found == 0; found = dos::FindNext(data)) {
    if (collectSubdirectories && (data.attribute & dos::kAttrDirectory) &&
        MatchesSubdirectory(walk, data.name)) {
      DirectoryName subdirectory;
      std::memcpy(subdirectory.name, data.name, sizeof subdirectory.name);
      if (!walk.subdirectories.Push(subdirectory)) return OutOfMemory(walk);
    }
    if (data.attribute & dos::kAttrVolume) UpperCase(data.name);
    if (finalLevel && Selected(walk, data)) {
      size_t length = std::strlen(data.name);
      if (walk.pathEnd + length >= kTextSize) {
        ReportTooLong(walk, data.name, length, "");
        continue;
      }
      FoundEntry entry;
      entry.attribute = data.attribute;
      entry.time = data.time;
      entry.date = data.date;
      entry.size = data.size;
      std::memcpy(entry.name, data.name, sizeof entry.name);
      if (!walk.matches.Push(entry)) return OutOfMemory(walk);
    }
  }
  NoteReadError(walk, dos::DosError());
  OrderMatches(walk);
  OrderSubdirectories(walk);
  // Told only now, so that a directory the visit makes inside this one is not walked into.
  if (finalLevel && exists && walk.visit && !walk.visit(walk.path)) walk.stopped = true;
}

/// Suspends the current directory and enters its next subdirectory; false when that
/// subdirectory's path would be too long (it is then skipped).
bool Descend(WalkState& walk) {
  DirectoryName next = walk.subdirectories.Take();
  size_t length = std::strlen(next.name);
  if (walk.pathEnd + length + 1 > kLongestDirectory) {
    ReportTooLong(walk, next.name, length, "\\");
    return false;
  }
  // A directory whose stored name no DOS path can spell (written so by another system) cannot
  // be entered: it is reported, never passed over.
  if (!dos::IsValidShortName(next.name)) {
    ReportDirectoryError(walk, std::string(walk.path, walk.pathEnd) + next.name,
                         dos::kErrorPathNotFound);
    return false;
  }
  void* memory = dos::AllocateMemory(sizeof(Frame));
  if (memory == nullptr) {
    OutOfMemory(walk);
    return false;
  }
  Frame* frame = new (memory) Frame{walk.matches, walk.subdirectories, walk.cursor,
                                    walk.pathEnd, walk.readError,      walk.stack};
  walk.stack = frame;
  walk.matches = {};
  walk.subdirectories = {};
  walk.readError = 0;
  std::memcpy(walk.path + walk.pathEnd, next.name, length);
  walk.pathEnd += length;
  walk.path[walk.pathEnd++] = '\\';
  walk.path[walk.pathEnd] = '\0';
  // Past the component: onto the next one, or the end of the directory pattern, which is
  // where a recursion begins.
  if (!OnRecursion(walk)) {
    const char* slash = std::strchr(walk.cursor, '\\');
    walk.cursor = slash != nullptr ? slash + 1 : walk.cursor + std::strlen(walk.cursor);
  }
  ScanDirectory(walk);
  return true;
}

void Pop(WalkState& walk) {
  Frame* frame = walk.stack;
  walk.matches.Release();
  walk.subdirectories.Release();
  walk.matches = frame->matches;
  walk.subdirectories = frame->subdirectories;
  walk.cursor = frame->cursor;
  walk.pathEnd = frame->pathEnd;
  walk.readError = frame->readError;
  walk.path[walk.pathEnd] = '\0';
  walk.stack = frame->below;
  dos::ReleaseMemory(frame);
}

/// Releases whatever the walk still holds.
void ReleaseWalk(WalkState& walk) {
  walk.matches.Release();
  walk.subdirectories.Release();
  while (Frame* frame = walk.stack) {
    frame->matches.Release();
    frame->subdirectories.Release();
    walk.stack = frame->below;
    dos::ReleaseMemory(frame);
  }
}

/// What the drive must read of each entry: what the tool reads, and what the selection and
/// the order compare.
uint8_t FieldsFor(const SelectionRecord& selection, WalkOptions options) {
  const SelectionRecord every;  // selects by no size and no date
  uint8_t fields = 0;
  uint16_t tested = selection.requiredAttributes | selection.excludedAttributes;
  if (tested & dos::kAttrReadOnly) fields |= dos::kFieldReadOnly;
  if (tested & (dos::kAttrHidden | dos::kAttrSystem)) fields |= dos::kFieldHiddenSystem;
  if (tested & dos::kAttrArchive) fields |= dos::kFieldArchive;
  if (selection.minimumSize != every.minimumSize || selection.maximumSize != every.maximumSize ||
      options.order == kOrderSize)
    fields |= dos::kFieldSize;
  if (selection.since != every.since || selection.before != every.before ||
      options.order == kOrderDate)
    fields |= dos::kFieldStamp;
  // The selection tests directories as it tests files, unless it never delivers one: a
  // directory is then walked into, and its name is all that is read of it.
  if (fields != 0) fields |= dos::kFieldOfDirectories;
  fields |= options.fields;
  if (selection.excludedAttributes & dos::kAttrDirectory) fields &= ~dos::kFieldOfDirectories;
  return fields;
}

/// Splits the pattern buffer into directory pattern and file pattern; false for a directory
/// component after `...`.
bool SplitPattern(WalkState& walk, char* rest) {
  walk.cursor = rest;
  if (char* dots = FindLast(rest, "...")) {
    dots[0] = '\0';
    walk.recursion = dots;
    char* file = dots + 3;
    if (*file == '\\') ++file;
    walk.filePattern = file;
    return std::strchr(file, '\\') == nullptr;
  }
  if (char* slash = std::strrchr(rest, '\\')) {
    *slash = '\0';
    walk.filePattern = slash + 1;
    return true;
  }
  walk.filePattern = rest;
  walk.cursor = rest + std::strlen(rest);
  return true;
}

}  // namespace

bool MatchNameList(const char* list, const char* name, MatchMode mode) {
  const char* p = list;
  while (true) {
    while (*p == ',') ++p;
    if (*p == '\0' || *p == '\\') return false;
    // `*.*` takes every name of a file, the commonest pattern of all.
    bool everyFile =
        mode == kFileMode && p[0] == '*' && p[1] == '.' && p[2] == '*' && IsPatternEnd(p[3]);
    if (everyFile || MatchName(p, name, mode)) return true;
    while (!IsPatternEnd(*p)) ++p;
    if (*p != ',') return false;
  }
}

WalkState::~WalkState() {
  ReleaseWalk(*this);
}

Walker::Walker() : state_(std::make_unique<WalkState>()) {}
Walker::~Walker() = default;
Walker::Walker(Walker&&) noexcept = default;
Walker& Walker::operator=(Walker&&) noexcept = default;

int Walker::Start(const char* filespec, const SelectionRecord& selection, WalkOptions options,
                  FoundEntry* entry, const DirectoryVisit& visit) {
  state_ = std::make_unique<WalkState>();
  WalkState& walk = *state_;
  walk.selection = selection;
  walk.options = options;
  walk.fields = FieldsFor(selection, options);
  walk.visit = visit;
  char* path = walk.path;
  size_t length = 0;
  for (; filespec[length] != '\0' && length < kTextSize - 1; ++length) {
    char c = UpperChar(filespec[length]);
    walk.pattern[length] = c == '/' ? '\\' : c;
  }
  char* rest = walk.pattern;
  if (char* colon = std::strchr(walk.pattern, ':')) {
    rest = colon + 1;
    if (*rest == '\\') ++rest;
    walk.pathEnd = static_cast<size_t>(rest - walk.pattern);
    std::memcpy(path, walk.pattern, walk.pathEnd);
    path[walk.pathEnd] = '\0';
  }
  if (!SplitPattern(walk, rest)) return kWalkBadRecursion;
  ScanDirectory(walk);
  int result = Next(entry);
  return result > 0 ? 2 : result;
}

bool Walker::Failed() const {
  return state_->failed;
}

int Walker::Next(FoundEntry* entry) {
  WalkState& walk = *state_;
  int result = 1;
  while (!walk.stopped && !walk.outOfMemory &&
         (walk.matches.Empty() || (walk.options.childrenFirst && !walk.subdirectories.Empty()))) {
    if (walk.matches.Empty()) ReportReadError(walk);
    if (!walk.subdirectories.Empty()) {
      if (Descend(walk)) result = 2;
      continue;
    }
    if (walk.stack == nullptr) return 0;
    Pop(walk);
  }
  if (walk.stopped || walk.outOfMemory) {
    ReleaseWalk(walk);
    return walk.outOfMemory ? kWalkOutOfMemory : 0;
  }
  *entry = walk.matches.Take();
  // ScanDirectory kept only the entries whose name fits after the path.
  Join(walk.entryPath, walk.path, walk.pathEnd, entry->name);
  return result;
}

bool Walker::NextAtHand() const {
  if (!state_) return false;
  const WalkState& walk = *state_;
  return !walk.stopped && !walk.outOfMemory && !walk.matches.Empty() &&
         !(walk.options.childrenFirst && !walk.subdirectories.Empty());
}

const char* Walker::Directory() const {
  return state_->path;
}

const char* Walker::EntryPath() const {
  return state_->entryPath;
}

std::span<const FoundEntry> Walker::Upcoming() const {
  const Block<FoundEntry>& matches = state_->matches;
  if (matches.Empty()) return {};
  return {matches.items + matches.next, matches.count - matches.next};
}
