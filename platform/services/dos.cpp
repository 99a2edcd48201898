// The DOS directory services: find first / find next, drives and current directories,
// directories, delete, rename and attributes, each resolving its path and handing it to
// the drive.

#include "platform/services/dos.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/services/dos_error.h"
#include "platform/services/dos_name.h"
#include "platform/services/dos_path.h"
#include "platform/services/drive_table.h"
#include "platform/services/fault_hook.h"
#include "platform/services/service_result.h"

namespace dos {

// The whole result of a search, gathered by FindFirst, so entries created or deleted during the
// walk do not change what is delivered. Copies of a FindData share this state: FindNext on one
// also moves the others on.
struct FindState {
  std::vector<DirEntry> matches;
  size_t next = 0;
  int endError = kErrorNoMoreFiles;  // what FindNext reports after the last match
};

namespace {

// DOS's attribute-mask rule: normal files always; hidden, system and directory entries only
// with their bit in the mask; the volume label only with 0x08 (and nothing else when the mask
// is the label bit alone).
bool MaskAdmits(uint8_t mask, uint8_t attribute) {
  if (attribute & kAttrVolume) return (mask & kAttrVolume) != 0;
  if (mask == kAttrVolume) return false;
  // What remains is the set of special bits the mask lacks. A hidden directory under a mask with
  // only the directory bit leaves the hidden bit and is refused; read-only and archive bits play
  // no part.
  return (attribute & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~mask) == 0;
}

// Needs a state whose `next` is below the number of matches; both callers make sure of it.
void Deliver(FindData& data) {
  const DirEntry& entry = data.state->matches[data.state->next++];
  data.attribute = entry.attribute;
  data.time = entry.time;
  data.date = entry.date;
  data.size = entry.size;
  data.longName = entry.longName;
  // Clearing the field and copying at most 12 characters keeps the name terminated, with nothing
  // left of a longer name before it.
  std::memset(data.name, 0, sizeof data.name);
  std::memcpy(data.name, entry.name.data(), std::min(entry.name.size(), sizeof data.name - 1));
}

// Resolves `text` to a path that names an entry (not a wildcard pattern); a last component
// that cannot be a name fails with `badName`.
int ResolveEntry(const char* text, ResolvedPath& resolved, DriveSlot*& slot,
                 int badName = kErrorFileNotFound) {
  // Only \"file not found\" is exchanged for `badName`; other errors pass through. `slot` is set
  // on success alone.
  if (int error = ResolvePath(text, resolved)) return error == kErrorFileNotFound ? badName : error;
  slot = FindDrive(resolved.drive);
  return 0;
}

// As ResolveEntry, for the calls that change an entry: a root is refused.
int ResolveBelowRoot(const char* text, ResolvedPath& resolved, DriveSlot*& slot,
                     int badName = kErrorFileNotFound) {
  if (int error = ResolveEntry(text, resolved, slot, badName)) return error;
  // An empty path is the root. Callers that get 0 may therefore take the last component without a
  // test.
  return resolved.path.empty() ? kErrorAccessDenied : 0;
}

}  // namespace

namespace {

// Directories and the volume label are exempt from the name filter, so a walk can still descend
// into directories whose names it does not look for.
bool Unwanted(const NameFilter* wanted, const DirEntry& entry) {
  return wanted && !(entry.attribute & (kAttrDirectory | kAttrVolume)) &&
         !(*wanted)(entry.name.c_str());
}

int Search(const char* pattern, uint8_t mask, FindData& data, const NameFilter* wanted,
           uint8_t fields) {
  // Dropped before anything can fail, so that FindNext after a failed search cannot go on with an
  // older one.
  data.state.reset();
  ResolvedPath resolved;
  if (int error = ResolvePath(pattern, resolved, true)) return ServiceResult(error);
  // A root, or a path ending in a separator, has no last component to search for.
  if (resolved.path.empty() || resolved.trailingSeparator) return ServiceResult(kErrorFileNotFound);
  Drive& drive = *FindDrive(resolved.drive)->drive;
  auto state = std::make_shared<FindState>();
  std::vector<DirEntry>& matches = state->matches;
  if (!resolved.wild) {
    // A single name is looked up directly, without listing its directory.
    DirEntry entry;
    if (int error = drive.Lookup(resolved.path, entry)) return ServiceResult(error);
    if (MaskAdmits(mask, entry.attribute) && !Unwanted(wanted, entry))
      matches.push_back(std::move(entry));
    if (matches.empty()) return ServiceResult(kErrorFileNotFound);
  } else {
    // The last component is the pattern; what is left of the path is the directory to list.
    std::string name = resolved.path.back();
    resolved.path.pop_back();
    int error = wanted ? drive.ListWanted(resolved.path, *wanted, fields, matches)
                       : drive.ListDirectory(resolved.path, matches);
    // Either error from the listing means that the directory itself is missing, which is not the
    // same answer as a directory without matches.
    if (error == kErrorPathNotFound || error == kErrorFileNotFound)
      return ServiceResult(kErrorPathNotFound);
    // Spares the name comparison for each entry; the attribute mask is still applied.
    bool everyName = MatchesEveryName(name);
    std::erase_if(matches, [&](const DirEntry& entry) {
      return !MaskAdmits(mask, entry.attribute) ||
             (!everyName && !MatchShortName(name, entry.name));
    });
    // A directory that cannot be read to its end gives what it holds, then its error.
    if (error) state->endError = error;
    // With nothing to deliver, the read error is reported at once. If one entry matched before the
    // damage, FindFirst succeeds and the following FindNext returns that error.
    if (matches.empty()) return ServiceResult(error ? error : kErrorNoMoreFiles);
  }
  data.state = std::move(state);
  Deliver(data);
  return 0;
}

// Drives may overlap (two host drives over one tree, a link, two letters over one image): a
// directory is some drive's current directory when their identities agree.
bool IsSomeCurrentDirectory(DriveSlot& slot, const DrivePath& path) {
  FileIdentity id, other;
  // A path without an identity is not treated as current, which leaves it to the removal itself to
  // report what is wrong.
  if (slot.drive->Identity(path, id) != 0) return false;
  for (DriveSlot& each : Platform().drives)
    if (each.drive && each.drive->Identity(each.current, other) == 0 && other == id) return true;
  return false;
}

}  // namespace

int FindFirst(const char* pattern, uint8_t mask, FindData& data) {
  return Search(pattern, mask, data, nullptr, kEveryField);
}

int FindFirst(const char* pattern, uint8_t mask, FindData& data, const NameFilter& wanted,
              uint8_t fields) {
  return Search(pattern, mask, data, &wanted, fields);
}

int FindNext(FindData& data) {
  if (!data.state || data.state->next >= data.state->matches.size()) {
    int error = data.state ? data.state->endError : kErrorNoMoreFiles;
    // The end error is told once: with the state gone, further calls answer \"No more files\".
    data.state.reset();
    return ServiceResult(error);
  }
  Deliver(data);
  return 0;
}

int GetCurrentDrive() {
  return Platform().currentDrive;
}

int GetCurrentDirectory(int drive, char* out) {
  out[0] = '\0';
  // Callers count from 1 for A with 0 as the current drive, while FindDrive counts from 0: 3
  // becomes 2, drive C.
  DriveSlot* slot = FindDrive(drive == 0 ? Platform().currentDrive : drive - 1);
  if (!slot) return ServiceResult(kErrorInvalidDrive);
  std::string text;
  // The separator goes before every component but the first, so WORK and SUB give `WORK\SUB` and
  // the root gives an empty text.
  for (const std::string& name : slot->current) text += (text.empty() ? "" : "\\") + name;
  std::snprintf(out, 256, "%s", text.c_str());
  return 0;
}

// Sets the directory remembered for the path's drive; the current drive stays the same even if the
// path names another letter.
int ChangeDirectory(const char* path) {
  ResolvedPath resolved;
  DriveSlot* slot = nullptr;
  if (int error = ResolveEntry(path, resolved, slot, kErrorPathNotFound))
    return ServiceResult(error);
  // The root has no entry to look up and is accepted as it is.
  if (!resolved.path.empty()) {
    DirEntry entry;
    if (slot->drive->Lookup(resolved.path, entry) != 0 || !(entry.attribute & kAttrDirectory))
      return ServiceResult(kErrorPathNotFound);
  }
  slot->current = resolved.path;
  return 0;
}

int GetDiskFreeSpace(int drive, DiskSpace& space) {
  space = DiskSpace{};
  Drive* opened = nullptr;
  int error = UseDrive(drive == 0 ? Platform().currentDrive : drive - 1, opened);
  if (!error) error = opened->FreeSpace(space);
  // Set last, so that it stands after any failure, also one in which FreeSpace had already filled
  // part of `space`.
  if (error) space.sectorsPerCluster = 0xFFFF;
  return ServiceResult(error);
}

int MakeDirectory(const char* path) {
  return MakeDirectoryNamed(path, {});
}

int MakeDirectoryNamed(const char* path, const std::string& longName) {
  ResolvedPath resolved;
  DriveSlot* slot = nullptr;
  if (int error = ResolveBelowRoot(path, resolved, slot, kErrorPathNotFound))
    return ServiceResult(error);
  return ServiceResult(slot->drive->MakeDirectoryNamed(resolved.path, longName));
}

void ExpectReads(const char* directory, const std::vector<ExpectedRead>& files) {
  ResolvedPath resolved;
  DriveSlot* slot = nullptr;
  // An error is dropped without ServiceResult, because a hint must leave the last recorded error
  // alone.
  if (ResolveEntry(directory, resolved, slot) == 0) slot->drive->ExpectReads(resolved.path, files);
}

bool IsHostDirectoryDrive(int drive) {
  Drive* opened = nullptr;
  return UseDrive(drive, opened) == 0 && opened->OnHostDirectory();
}

int GetLongName(const char* path, std::string& longName) {
  longName.clear();
  ResolvedPath resolved;
  DriveSlot* slot = nullptr;
  if (int error = ResolveBelowRoot(path, resolved, slot)) return ServiceResult(error);
  return ServiceResult(slot->drive->LongName(resolved.path, longName));
}

// The root is allowed here, unlike in GetLongName, since it is the directory searched and not the
// entry sought.
int FindLongName(const char* directory, const std::string& longName, std::string& name) {
  name.clear();
  ResolvedPath resolved;
  DriveSlot* slot = nullptr;
  if (int error = ResolveEntry(directory, resolved, slot, kErrorPathNotFound))
    return ServiceResult(error);
  return ServiceResult(slot->drive->FindLongName(resolved.path, longName, name));
}

namespace {

// The first alias made from `longName` that no entry of `dir` has.
int FreeAlias(Drive& drive, const DrivePath& dir, const std::string& longName, std::string& alias) {
  // The drive may have its own way to find an alias; only \"not supported\" leads to the trial of
  // numbers below.
  if (int error = drive.FreeAlias(dir, longName, alias); error != kErrorNotSupported) return error;
  AliasParts parts = AliasPartsOf(longName);
  DrivePath candidate = dir;
  candidate.emplace_back();
  // Each number costs one lookup, and the first name not found is free: with 1 and 2 taken, the
  // alias formed with 3 is returned. Any other lookup error ends the search, since it does not
  // show that the name is free.
  for (unsigned number = 1; number < kAliasNumberLimit; ++number) {
    candidate.back() = FormAlias(parts, number);
    DirEntry entry;
    int error = drive.Lookup(candidate, entry);
    if (error == kErrorFileNotFound) {
      alias = candidate.back();
      return 0;
    }
    if (error) return error;
  }
  return kErrorAccessDenied;
}

// The DOS name in `dir` of the entry that `longName` is, with `name` its mapped 8.3 name.
int ChooseNamedEntry(Drive& drive, const DrivePath& dir, const std::string& name,
                     const std::string& longName, std::string& chosen) {
  // The long name is tried first, so an entry that already carries it is chosen even if its 8.3
  // name differs from `name`.
  int error = drive.FindLongName(dir, longName, chosen);
  // A directory yet to be made holds no entry: the path stays as it is.
  if (error == kErrorPathNotFound) {
    chosen = name;
    return 0;
  }
  if (error != kErrorFileNotFound) return error;
  DrivePath path = dir;
  path.push_back(name);
  DirEntry there;
  error = drive.Lookup(path, there);
  // `name` will do when it is free or when its entry has no long name that could tell it apart.
  if (error == kErrorFileNotFound || (error == 0 && there.longName.empty())) {
    chosen = name;
    return 0;
  }
  // Here `name` belongs to an entry with a different long name; using it would hit another file,
  // so an alias is sought.
  return error ? error : FreeAlias(drive, dir, longName, chosen);
}

}  // namespace

int ResolveLongName(const char* path, const std::string& longName, char* out) {
  // Written first, so that `out` holds the given path on the early returns and after a failure.
  std::snprintf(out, 256, "%s", path);
  if (longName.empty()) return 0;
  ResolvedPath resolved;
  DriveSlot* slot = nullptr;
  if (int error = ResolveBelowRoot(path, resolved, slot)) return ServiceResult(error);
  std::string name = resolved.path.back();
  resolved.path.pop_back();
  std::string chosen;
  if (int error = ChooseNamedEntry(*slot->drive, resolved.path, name, longName, chosen))
    return ServiceResult(error);
  // The caller's own spelling of the path is kept when the name need not change.
  if (chosen == name) return 0;
  std::string_view text(path);
  // Keeps the text up to and including the last separator or drive colon: `C:\DOCS\OLD.TXT` keeps
  // `C:\DOCS\`, `A:OLD.TXT` keeps `A:`, and a bare name keeps nothing.
  size_t end = text.find_last_of("\\/:");
  std::string result(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
  result += chosen;
  // Fails instead of cutting the path short, because a shortened path could name something else.
  if (result.size() >= 256) return ServiceResult(kErrorPathNotFound);
  std::snprintf(out, 256, "%s", result.c_str());
  return 0;
}

int RemoveDirectory(const char* path) {
  ResolvedPath resolved;
  DriveSlot* slot = nullptr;
  if (int error = ResolveBelowRoot(path, resolved, slot, kErrorPathNotFound))
    return ServiceResult(error);
  const DrivePath& current = slot->current;
  // True when the current directory is the one to remove or lies below it: with `WORK\SUB`
  // current, WORK is refused but `WORK\SUB\X` is not. The size test must come first, as std::equal
  // reads that many components of `current`.
  bool holdsCurrent = current.size() >= resolved.path.size() &&
                      std::equal(resolved.path.begin(), resolved.path.end(), current.begin());
  // The component test covers this drive; the identity test adds directories reached through other
  // drives.
  if (holdsCurrent || IsSomeCurrentDirectory(*slot, resolved.path))
    return ServiceResult(kErrorCurrentDirectory);
  return ServiceResult(slot->drive->RemoveDirectory(resolved.path));
}

int DeleteFile(const char* path) {
  ResolvedPath resolved;
  DriveSlot* slot = nullptr;
  if (int error = ResolveBelowRoot(path, resolved, slot)) return ServiceResult(error);
  if (IsMountedImage(*slot->drive, resolved.path)) return ServiceResult(kErrorAccessDenied);
  return ServiceResult(slot->drive->Delete(resolved.path));
}

int RenameFile(const char* from, const char* to) {
  ResolvedPath source, target;
  DriveSlot* slot = nullptr;
  DriveSlot* targetSlot = nullptr;
  if (int error = ResolveBelowRoot(from, source, slot)) return ServiceResult(error);
  // A target that cannot be a name is refused as access denied, so that it is not taken for a
  // missing source file.
  if (int error = ResolveBelowRoot(to, target, targetSlot, kErrorAccessDenied))
    return ServiceResult(error);
  // Compares drive numbers, so two letters over one host directory still count as different
  // devices. Past this point `slot` serves both paths.
  if (source.drive != target.drive) return ServiceResult(kErrorNotSameDevice);
  if (IsMountedImage(*slot->drive, source.path)) return ServiceResult(kErrorAccessDenied);
  return ServiceResult(slot->drive->Rename(source.path, target.path));
}

namespace {

// Returns the plain error without recording it; SameFile and EntryKey pass it to ServiceResult.
int IdentityOf(const char* path, FileIdentity& id) {
  ResolvedPath resolved;
  DriveSlot* slot = nullptr;
  if (int error = ResolveEntry(path, resolved, slot)) return error;
  return slot->drive->Identity(resolved.path, id);
}

}  // namespace

int GetFileIdentity(const char* path, FileIdentity& id) {
  ResolvedPath resolved;
  DriveSlot* slot = nullptr;
  if (int error = ResolveEntry(path, resolved, slot)) return ServiceResult(error);
  return ServiceResult(slot->drive->Identity(resolved.path, id));
}

int SameFile(const char* pathA, const char* pathB, bool& same) {
  same = false;
  FileIdentity idA, idB;
  // A path that cannot be identified makes the call fail, with `same` left false; it is not
  // reported as a different file.
  if (int error = IdentityOf(pathA, idA)) return ServiceResult(error);
  if (int error = IdentityOf(pathB, idB)) return ServiceResult(error);
  same = idA == idB;
  return 0;
}

int EntryKey(const char* path, std::string& key) {
  FileIdentity id;
  if (int error = IdentityOf(path, id)) return ServiceResult(error);
  // The colons keep neighbouring numbers apart, so that 1 and 23 do not read like 12 and 3. The
  // path comes last because it is the one part that is free text. On failure `key` is left as it
  // was.
  key = std::to_string(static_cast<int>(id.kind)) + ':' + std::to_string(id.device) + ':' +
        std::to_string(id.inode) + ':' + std::to_string(id.place) + ':' + id.path;
  return 0;
}

int GetAttributes(const char* path, uint8_t& attribute) {
  ResolvedPath resolved;
  DriveSlot* slot = nullptr;
  if (int error = ResolveEntry(path, resolved, slot)) return ServiceResult(error);
  // A root has no directory entry to read the byte from, so it is answered here.
  if (resolved.path.empty()) {
    attribute = kAttrDirectory;
    return 0;
  }
  return ServiceResult(slot->drive->GetAttributes(resolved.path, attribute));
}

int SetAttributes(const char* path, uint8_t attribute) {
  ResolvedPath resolved;
  DriveSlot* slot = nullptr;
  if (int error = ResolveBelowRoot(path, resolved, slot)) return ServiceResult(error);
  // A planned fault strikes only after the path has resolved, so path errors keep their own
  // numbers.
  if (FaultDue("set-attributes")) return ServiceResult(kErrorAccessDenied);
  // The directory and volume bits are removed before the drive sees the byte; a caller that passes
  // them gets no error for it.
  return ServiceResult(
      slot->drive->SetAttributes(resolved.path, attribute & ~(kAttrDirectory | kAttrVolume)));
}

}  // namespace dos
