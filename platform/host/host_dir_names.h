#pragma once

// The names of one host directory as last read, kept so that looking up a name costs a
// hash lookup instead of a read of the whole directory.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host/host_names.h"

namespace dos {

/// The names of a directory by their keys (kept beside them, by index): open addressing over
/// the indexes, with no memory of its own per name. A key that several names share is marked.
class KeyIndex {
 public:
  static constexpr long kAbsent = -2;
  static constexpr long kShared = -1;
  /// Indexes every one of `keys`.
  void Build(const std::vector<std::string>& keys);
  /// The index of the one name whose key is `key`, kShared, or kAbsent.
  long Find(const std::vector<std::string>& keys, std::string_view key) const;
  /// Adds keys[index], which may share its key with a name indexed already.
  void Insert(const std::vector<std::string>& keys, size_t index);
  /// Takes the unshared `key` out; false (nothing changed) where it is shared.
  bool Erase(const std::vector<std::string>& keys, std::string_view key);
  /// The name at `from` that `key` leads to is now at `to`.
  void Move(const std::vector<std::string>& keys, std::string_view key, size_t from, size_t to);

 private:
  static constexpr int64_t kFree = -1;
  static constexpr int64_t kGone = -2;
  size_t Home(std::string_view key) const;
  // The slot holding `key`, or slots_.size().
  size_t SlotOf(const std::vector<std::string>& keys, std::string_view key) const;

  std::vector<int64_t> slots_;  // an index times 2, plus 1 when shared; kFree or kGone
  size_t taken_ = 0;            // slots not free
};

class DirectoryNames {
 public:
  /// Reads every name (and entry type) of the directory `fd` but `.` and `..`; false when the
  /// directory cannot be read.
  bool Read(int fd);

  const std::vector<std::string>& hosts() const { return hosts_; }
  const std::vector<unsigned char>& types() const { return types_; }
  /// The HostNameKey of each of hosts(), in the same order; made once per content.
  const std::vector<std::string>& keys();

  /// The host name that stands for itself as `dosName` (a valid upper-case 8.3 name): the
  /// one name that upper-cases to it. nullptr when no name or several do.
  const std::string* FindPlain(const std::string& dosName);

  /// The DOS names of hosts(), in the same order; worked out once per content, through `memo`
  /// and `hints` (MapHostNames).
  const std::vector<std::string>& DosNames(AliasMemo& memo, const AliasHints& hints = {});
  /// True when DosNames has the names worked out for the present content.
  bool mapped() const { return mapped_; }
  /// The index in hosts() of the first name whose DOS name is `dosName`, or -1; asked after
  /// DosNames, of the names it gave.
  long IndexOfDosName(const std::string& dosName);

  /// The index in hosts() of the host name `host`, or -1.
  long IndexOf(const std::string& host) const;

  /// Notes a name that was added to the directory or removed from it. `dosName`, where given,
  /// is the DOS name that the added name takes (one free in the directory, plain or kept in the
  /// memo): the DOS names need not then be worked out afresh.
  void Add(const std::string& host, unsigned char type, const std::string& dosName = "");
  void Remove(const std::string& host);

  /// Keeps the mode that a listing found for the name at `index` of hosts(), for one use.
  void NoteMode(size_t index, mode_t mode);
  /// The mode kept for the name that stands for itself as `dosName` (FindPlain), forgotten as
  /// it is handed over; 0 where none is kept.
  mode_t TakeMode(const std::string& dosName);

 private:
  void Index();

  std::vector<std::string> hosts_;
  std::vector<unsigned char> types_;
  std::vector<mode_t> modes_;      // beside hosts_ once a mode is kept, else empty
  std::vector<std::string> keys_;  // beside hosts_ once made
  bool keyed_ = false;
  KeyIndex byKey_;
  bool indexed_ = false;
  std::vector<std::string> dosNames_;
  bool mapped_ = false;
  std::unordered_map<std::string, long> byDosName_;  // index of the first name, once asked
  bool dosIndexed_ = false;
};

}  // namespace dos
