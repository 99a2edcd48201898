#pragma once

// The names of one host directory as last read, kept so that looking up a name costs a
// hash lookup instead of a read of the whole directory.

#include <sys/types.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host/host_names.h"

namespace dos {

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
  std::unordered_map<std::string, long> byUpper_;  // index of the name, -1 when shared
  bool indexed_ = false;
  std::vector<std::string> dosNames_;
  bool mapped_ = false;
  std::unordered_map<std::string, long> byDosName_;  // index of the first name, once asked
  bool dosIndexed_ = false;
};

}  // namespace dos
