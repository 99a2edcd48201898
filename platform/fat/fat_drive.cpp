#include "platform/fat/fat_drive.h"

#include <algorithm>
#include <ctime>

#include "platform/fat/fat_file.h"
#include "platform/services/code_page.h"
#include "platform/services/dos_error.h"
#include "platform/services/dos_name.h"
#include "platform/services/dos_time.h"

namespace dos {

namespace {

// The bits a file's entry may take from the services: A, S, H and R.
constexpr uint8_t kSettableBits = kAttrArchive | kAttrSystem | kAttrHidden | kAttrReadOnly;

DirEntry ToDirEntry(const FatEntry& entry, std::string longName, std::string name) {
  DirEntry result;
  result.longName = std::move(longName);
  result.name = std::move(name);
  result.attribute = entry.attribute();
  result.date = entry.date();
  result.time = entry.time();
  result.size = entry.IsDirectory() || entry.IsLabel() ? 0 : entry.size();
  return result;
}

// The stamp is the current time, so the "." and ".." entries and the parent's entry of a new
// directory are each stamped on their own.
FatEntry StampedEntry(const NameKey& key, uint8_t attribute, uint32_t startCluster, FatType type) {
  uint16_t date = 0, time = 0;
  DosStampFromTime(std::time(nullptr), date, time);
  FatEntry entry = MakeEntry(key, attribute, date, time);
  entry.setStartCluster(startCluster, type);
  return entry;
}

// Builds a space-padded key directly: 1 gives "." and 2 gives "..", the rest blanks. The count is
// not checked against the key's length.
NameKey DotKey(int dots) {
  NameKey key;
  key.fill(' ');
  for (int i = 0; i < dots; ++i) key[i] = '.';
  return key;
}

}  // namespace

FatDrive::~FatDrive() {
  // The program's end writes every drive back and reports a failure; what is left here (a
  // drive dropped earlier) has no caller to tell, and the volume retries when it goes.
  (void)volume_->WriteBack();
}

int FatDrive::CheckWritable() const {
  return volume_->readOnly() ? kErrorWriteProtect : 0;
}

int FatDrive::ResolveDirectory(const DrivePath& path, size_t count, DirectoryChain& dir) {
  dir = DirectoryChain{};
  if (chainsGeneration_ != volume_->directoryGeneration() || chains_.size() >= kMaxChains) {
    chains_.clear();
    last_.clear();
    lastChain_ = DirectoryChain{};
    chainsGeneration_ = volume_->directoryGeneration();
  }
  // The directory of the last call again (a file's lookup, create and close name one), found
  // without a key made of its path.
  if (last_.size() == count && std::equal(last_.begin(), last_.end(), path.begin())) {
    dir = lastChain_;
    return 0;
  }
  // The longest part of the path already walked, then the rest, each step kept.
  std::string walked;
  std::vector<std::string> prefixes;
  for (size_t i = 0; i < count; ++i) prefixes.push_back(walked += "\\" + path[i]);
  size_t start = count;
  while (start > 0 && !chains_.count(prefixes[start - 1])) --start;
  if (start > 0) dir = chains_[prefixes[start - 1]];
  for (size_t i = start; i < count; ++i) {
    NameKey key;
    FoundSlot found;
    if (!MakeNameKey(path[i], key)) return kErrorPathNotFound;
    int error = volume_->FindEntry(dir.cluster, key, found);
    if (error == kErrorFileNotFound || (!error && !found.entry.IsDirectory()))
      return kErrorPathNotFound;
    if (error) return error;
    uint32_t start = found.entry.startCluster(Type());
    // A link back to the root (on FAT32 a chain of its own) also loops.
    bool loops = std::find(dir.above.begin(), dir.above.end(), start) != dir.above.end() ||
                 start == volume_->geometry().rootCluster;
    if (!volume_->geometry().IsDataCluster(start) || start == dir.cluster || loops)
      return kErrorGeneralFailure;
    dir.above.push_back(dir.cluster);
    dir.cluster = start;
    chains_[prefixes[i]] = dir;
  }
  last_.assign(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(count));
  lastChain_ = dir;
  return 0;
}

// A missing parent gives "path not found", a missing last name "file not found"; callers pass this
// difference on. The root has no entry of its own, so an empty path is never found.
int FatDrive::Locate(const DrivePath& path, DirectoryChain& parent, FoundSlot& found) {
  if (path.empty()) return kErrorFileNotFound;
  if (int error = ResolveDirectory(path, path.size() - 1, parent)) return error;
  NameKey key;
  if (!MakeNameKey(path.back(), key)) return kErrorFileNotFound;
  return volume_->FindEntry(parent.cluster, key, found);
}

int FatDrive::ListDirectory(const DrivePath& dir, std::vector<DirEntry>& entries) {
  DirectoryChain chain;
  if (int error = ResolveDirectory(dir, dir.size(), chain)) return error;
  entries.clear();
  bool root = chain.cluster == 0;
  LongNameRun run;
  // Every named entry takes part in the names they are seen under, also the ones not listed.
  std::vector<std::pair<EntrySlot, NameKey>> keys;
  std::vector<size_t> named;  // for each key, the listed entry or SIZE_MAX
  int error =
      volume_->VisitDirectory(chain.cluster, [&](const EntrySlot& slot, const FatEntry& entry) {
        if (entry.IsEnd()) return true;
        std::string longName = entry.IsLabel() ? std::string() : run.NameFor(entry.key());
        run.Add(entry);
        if (entry.IsFree() || entry.IsLongName()) return false;
        if (!entry.IsLabel()) keys.emplace_back(slot, entry.key()), named.push_back(SIZE_MAX);
        if (entry.bytes[0] == ' ' || (root && entry.IsDotEntry()) || (!root && entry.IsLabel()))
          return false;
        if (!entry.IsLabel()) named.back() = entries.size();
        entries.push_back(ToDirEntry(entry, std::move(longName), entry.Name()));
        return false;
      });
  std::vector<std::string> names = volume_->SeenNamesOf(chain.cluster, keys);
  for (size_t i = 0; i < names.size(); ++i)
    if (named[i] != SIZE_MAX) entries[named[i]].name = names[i];
  return error;
}

int FatDrive::FindLongName(const DrivePath& dir, const std::string& longName,
                           std::string& dosName) {
  DirectoryChain chain;
  if (int error = ResolveDirectory(dir, dir.size(), chain)) return error;
  NameKey seen;
  int error = volume_->FindLongName(chain.cluster, LongNameKey(longName), seen);
  if (error == 0) dosName = KeyName(seen);
  if (error != kErrorNotSupported) return error;
  // A directory that is not indexed, as listed: each entry under the name that reaches it.
  std::vector<DirEntry> entries;
  if (int error = ListDirectory(dir, entries)) return error;
  const std::string wanted = LongNameKey(longName);
  for (const DirEntry& entry : entries) {
    if (entry.name == "." || entry.name == ".." || (entry.attribute & kAttrVolume)) continue;
    std::string shown = entry.longName.empty() ? CodePageToUtf8(entry.name) : entry.longName;
    if (LongNameKey(shown) != wanted) continue;
    dosName = entry.name;
    return 0;
  }
  return kErrorFileNotFound;
}

int FatDrive::FreeAlias(const DrivePath& dir, const std::string& longName, std::string& alias) {
  DirectoryChain chain;
  if (int error = ResolveDirectory(dir, dir.size(), chain)) return error;
  AliasParts parts = AliasPartsOf(longName);
  unsigned number = 0;
  if (int error = volume_->FreeAliasNumber(chain.cluster, parts, number)) return error;
  if (number >= kAliasNumberLimit) return kErrorAccessDenied;
  alias = FormAlias(parts, number);
  return 0;
}

int FatDrive::Lookup(const DrivePath& path, DirEntry& entry) {
  DirectoryChain parent;
  FoundSlot found;
  if (int error = Locate(path, parent, found)) return error;
  NameKey key;
  (void)MakeNameKey(path.back(), key);  // Locate has found an entry by it
  entry = ToDirEntry(found.entry, found.longName, KeyName(key));
  return 0;
}

int FatDrive::Open(const DrivePath& path, Access access, std::unique_ptr<DriveFile>& file) {
  DirectoryChain parent;
  FoundSlot found;
  if (int error = Locate(path, parent, found)) return error;
  if (found.entry.IsDirectory()) return kErrorAccessDenied;
  if (access != Access::kRead) {
    if (int error = CheckWritable()) return error;
    if (found.entry.attribute() & kAttrReadOnly) return kErrorAccessDenied;
  }
  std::shared_ptr<FileNode> node = volume_->OpenNode(found.slot, found.entry);
  node->path = path;
  file = std::make_unique<FatFile>(volume_, std::move(node), access);
  return 0;
}

// Common first step of creating, renaming and making directories. A free name is the normal case,
// so "file not found" becomes 0 with `exists` false; callers decide what an existing entry means.
int FatDrive::PrepareName(const DrivePath& path, NewName& name) {
  if (int error = CheckWritable()) return error;
  if (path.empty()) return kErrorAccessDenied;
  if (int error = ResolveDirectory(path, path.size() - 1, name.parent)) return error;
  if (!MakeNameKey(path.back(), name.key)) return kErrorPathNotFound;
  int error = volume_->FindEntry(name.parent.cluster, name.key, name.existing);
  name.exists = error == 0;
  return error == kErrorFileNotFound ? 0 : error;
}

int FatDrive::Reserve(const NewName& name, const std::string& longName, Placement& place) {
  place = Placement{};
  bool taken = false;
  if (!longName.empty() && EncodeLongName(longName, name.key, place.slots)) {
    int error = volume_->ReserveLongNameRun(name.parent.cluster, longName, place.slots.size(),
                                            place.run, taken);
    if (!error && !taken) return 0;
    // No room for the slots (a full root or disk) leaves the 8.3 name alone; a read or write
    // that failed is that failure.
    if (error && error != kErrorAccessDenied) return error;
  }
  place = Placement{};
  place.run.emplace_back();
  return volume_->ReserveSlot(name.parent.cluster, place.run.back());
}

int FatDrive::Create(const DrivePath& path, uint8_t attribute, bool mustBeNew,
                     std::unique_ptr<DriveFile>& file) {
  return CreateNamed(path, {}, attribute, mustBeNew, file);
}

int FatDrive::CreateNamed(const DrivePath& path, const std::string& longName, uint8_t attribute,
                          bool mustBeNew, std::unique_ptr<DriveFile>& file) {
  NewName name;
  if (int error = PrepareName(path, name)) return error;
  FoundSlot& found = name.existing;
  FatEntry entry = StampedEntry(name.key, (attribute & kSettableBits) | kAttrArchive, 0, Type());
  if (name.exists) {
    if (mustBeNew) return kErrorFileExists;
    uint8_t old = found.entry.attribute();
    if ((old & (kAttrDirectory | kAttrVolume | kAttrReadOnly)) || volume_->IsOpen(found.slot))
      return kErrorAccessDenied;
    // The emptied entry reaches the image before its clusters are freed.
    volume_->NoteFileWrite(path, found.slot.sector);
    if (int writeError = volume_->WriteEntry(found.slot, entry)) return writeError;
    if (int freeError = volume_->FreeChain(found.entry.startCluster(Type()))) return freeError;
  } else {
    Placement place;
    if (int reserveError = Reserve(name, longName, place)) return reserveError;
    found.slot = place.run.back();
    volume_->NoteFileWrite(path, found.slot.sector);
    if (int writeError =
            volume_->WriteNamedEntry(name.parent.cluster, place.run, place.slots, entry))
      return writeError;
  }
  std::shared_ptr<FileNode> node = volume_->OpenNode(found.slot, entry);
  node->path = path;
  file = std::make_unique<FatFile>(volume_, std::move(node), Access::kReadWrite);
  return 0;
}

int FatDrive::Delete(const DrivePath& path) {
  if (int error = CheckWritable()) return error;
  DirectoryChain parent;
  FoundSlot found;
  if (int error = Locate(path, parent, found)) return error;
  if (found.entry.IsDirectory() || (found.entry.attribute() & kAttrReadOnly) ||
      volume_->IsOpen(found.slot))
    return kErrorAccessDenied;
  // Marking comes first: if freeing then fails, clusters stay allocated without an owner, but no
  // live entry points at freed ones.
  if (int error = volume_->MarkDeleted(found)) return error;
  return volume_->FreeChain(found.entry.startCluster(Type()));
}

int FatDrive::Rename(const DrivePath& from, const DrivePath& to) {
  if (int error = CheckWritable()) return error;
  DirectoryChain fromParent;
  FoundSlot source;
  if (int error = Locate(from, fromParent, source)) return error;
  // Directories are never moved or renamed here: the mover relocates their entries itself.
  if (source.entry.IsDirectory() || volume_->IsOpen(source.slot)) return kErrorAccessDenied;
  NewName target;
  if (int error = PrepareName(to, target)) return error;
  if (target.exists) {
    const EntrySlot& there = target.existing.slot;
    bool itself = there.sector == source.slot.sector && there.offset == source.slot.offset;
    return itself ? 0 : kErrorFileExists;
  }
  FatEntry renamed = source.entry;
  renamed.setKey(target.key);
  DirectoryChain& toParent = target.parent;
  // A rename is how a program commits a replacement: it reaches the image with the batch.
  if (toParent.cluster == fromParent.cluster) {
    if (int error = volume_->ReplaceEntry(source, renamed)) return error;
    return volume_->Flush();
  }
  // Moved under its own name, the file keeps its long name. The new entry reaches the medium
  // (past a barrier) before the old one goes: an interruption can leave two entries that share
  // the chain, which the next step settles, never a file in neither directory.
  Placement place;
  bool sameName = target.key == source.entry.key();
  if (int reserveError = Reserve(target, sameName ? source.longName : std::string(), place))
    return reserveError;
  if (int writeError = volume_->WriteNamedEntry(toParent.cluster, place.run, place.slots, renamed))
    return writeError;
  if (int flushError = volume_->Flush()) return flushError;
  if (int deleteError = volume_->MarkDeleted(source)) return deleteError;
  return volume_->Flush();
}

int FatDrive::MakeDirectory(const DrivePath& path) {
  return MakeDirectoryNamed(path, {});
}

int FatDrive::MakeDirectoryNamed(const DrivePath& path, const std::string& longName) {
  NewName name;
  if (int error = PrepareName(path, name)) return error;
  if (name.exists) return kErrorFileExists;
  const DirectoryChain& parent = name.parent;
  Placement place;
  if (int reserveError = Reserve(name, longName, place)) return reserveError;
  volume_->NoteFileWrite(path, place.run.back().sector);
  FatTable& fat = volume_->fat();
  uint32_t cluster = fat.Allocate(0);
  if (int error = fat.readError()) return error;
  if (cluster == 0) return kErrorAccessDenied;
  // "." and ".." go with the zeroed cluster, as data: on the medium before the entry that
  // names the directory, with a barrier between where the medium must survive power loss.
  int writeError = volume_->ZeroCluster(
      cluster, {StampedEntry(DotKey(1), kAttrDirectory, cluster, Type()),
                StampedEntry(DotKey(2), kAttrDirectory, parent.cluster, Type())});
  if (writeError) {
    fat.Set(cluster, 0);
    return writeError;
  }
  return volume_->WriteNamedEntry(parent.cluster, place.run, place.slots,
                                  StampedEntry(name.key, kAttrDirectory, cluster, Type()));
}

int FatDrive::IsEmptyDirectory(uint32_t cluster, bool& empty, uint32_t& parent) {
  empty = true;
  return volume_->VisitDirectory(cluster, [&](const EntrySlot&, const FatEntry& entry) {
    if (entry.IsEnd()) return true;
    if (entry.IsDotEntry() && entry.Name() == "..") parent = entry.startCluster(Type());
    if (entry.bytes[0] == kEntryDeleted || entry.IsLongName() || entry.IsDotEntry()) return false;
    empty = false;
    return true;
  });
}

int FatDrive::RemoveDirectory(const DrivePath& path) {
  if (int error = CheckWritable()) return error;
  DirectoryChain parent;
  FoundSlot found;
  int error = Locate(path, parent, found);
  if (error == kErrorFileNotFound || (!error && !found.entry.IsDirectory()))
    return kErrorPathNotFound;
  if (error) return error;
  if (found.entry.attribute() & kAttrReadOnly) return kErrorAccessDenied;
  uint32_t start = found.entry.startCluster(Type());
  bool loops = start == parent.cluster || start == volume_->geometry().rootCluster ||
               std::find(parent.above.begin(), parent.above.end(), start) != parent.above.end();
  if (!volume_->geometry().IsDataCluster(start) || loops) return kErrorGeneralFailure;
  bool empty = false;
  uint32_t recorded = parent.cluster;
  if (int visitError = IsEmptyDirectory(start, empty, recorded)) return visitError;
  if (!empty) return kErrorDirectoryNotEmpty;
  if (int deleteError = volume_->MarkDeleted(found)) return deleteError;
  // A ".." that names another parent marks the stale entry of an interrupted move: the
  // directory lives on under its other entry, which still names its clusters.
  bool inRoot = recorded == 0 || recorded == volume_->geometry().rootCluster;
  if (parent.cluster == 0 ? !inRoot : recorded != parent.cluster) return volume_->Flush();
  return volume_->FreeChain(start);
}

int FatDrive::GetAttributes(const DrivePath& path, uint8_t& attribute) {
  DirectoryChain parent;
  FoundSlot found;
  if (int error = Locate(path, parent, found)) return error;
  attribute = found.entry.attribute();
  return 0;
}

int FatDrive::SetAttributes(const DrivePath& path, uint8_t attribute) {
  if (int error = CheckWritable()) return error;
  DirectoryChain parent;
  FoundSlot found;
  if (int error = Locate(path, parent, found)) return error;
  FatEntry entry = found.entry;
  // The directory and label bits come from the disk, never from the caller: setting 0x21 on a
  // directory with 0x10 gives 0x31. Unlike on creation, the archive bit can be cleared.
  uint8_t kept = entry.attribute() & (kAttrDirectory | kAttrVolume);
  entry.setAttribute(static_cast<uint8_t>(kept | (attribute & kSettableBits)));
  return volume_->WriteEntry(found.slot, entry);
}

int FatDrive::FreeSpace(DiskSpace& space) {
  const FatGeometry& g = volume_->geometry();
  space.sectorsPerCluster = g.sectorsPerCluster;
  space.bytesPerSector = g.bytesPerSector;
  space.freeClusters = volume_->fat().freeCount();
  space.totalClusters = g.clusterCount;
  return volume_->fat().readError();
}

int FatDrive::CheckSectorForm(uint32_t firstSector, uint32_t count, DiskForm form) const {
  // The old call carries 16-bit sector numbers and cannot reach a volume above 65,535 sectors.
  if (form != DiskForm::kSmall) return 0;
  // The sum is taken in 64 bits so that it cannot wrap. Sector 0xFFFF with count 1 gives 0x10000
  // and passes; count 2 is refused.
  bool large = volume_->geometry().totalSectors > 0xFFFF || uint64_t{firstSector} + count > 0x10000;
  return large ? kErrorInvalidParameter : 0;
}

int FatDrive::ReadSectors(uint32_t firstSector, uint32_t count, void* buffer, DiskForm form) {
  if (int error = CheckSectorForm(firstSector, count, form)) return error;
  return volume_->ReadSectors(firstSector, count, buffer);
}

int FatDrive::WriteSectors(uint32_t firstSector, uint32_t count, const void* buffer,
                           DiskForm form) {
  if (int error = CheckWritable()) return error;
  if (int error = CheckSectorForm(firstSector, count, form)) return error;
  return volume_->WriteSectors(firstSector, count, buffer);
}

int FatDrive::Identity(const DrivePath& path, FileIdentity& id) {
  // A directory has one entry but many names (its own "." and its children's ".."): it is
  // known by its first cluster, a file by its entry's place.
  constexpr uint64_t kDirectoryPlace = uint64_t{1} << 63;
  // Two partitions of one image are two volumes: the shared volume names which.
  id = imageFile_;
  id.kind = FileIdentity::Kind::kVolumeEntry;
  id.path = std::to_string(reinterpret_cast<uintptr_t>(volume_.get()));
  if (path.empty()) {
    id.place = kDirectoryPlace;
    return 0;
  }
  DirectoryChain parent;
  FoundSlot found;
  if (int error = Locate(path, parent, found)) return error;
  // A file in sector 100 at offset 64 gets 100 * 65536 + 64 = 6553664. A 32-bit sector shifted by
  // 16 stays below bit 63, so no file shares a place with a directory.
  id.place = found.entry.IsDirectory() ? kDirectoryPlace | found.entry.startCluster(Type())
                                       : uint64_t{found.slot.sector} << 16 | found.slot.offset;
  return 0;
}

int FatDrive::Reset() {
  return volume_->Reset();
}

int FatDrive::WriteBackLost(std::vector<DrivePath>& lost) {
  return volume_->WriteBackLost(lost);
}

int FatDrive::Suspend() {
  return volume_->Suspend();
}

int FatDrive::Resume() {
  return volume_->Resume();
}

}  // namespace dos
