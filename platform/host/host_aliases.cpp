// Host names for new entries, and the aliases of host names pinned where they must be kept.

#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/host/dos_attrib_xattr.h"
#include "platform/host/host_drive.h"
#include "platform/host/host_drive_parts.h"
#include "platform/services/dos_name.h"

namespace dos {

// True when the host name `host` does not stand for `dosName` by itself: the entry's DOS name
// is an alias, which a pin keeps.
bool NeedsPin(const std::string& host, const std::string& dosName) {
  return PlainNeedsPin(PlainShortName(host), dosName);
}

std::string HostDrive::NewHostName(const std::string& dosName) const {
  return CreatedHostName(dosName, options_.upper);
}

std::string HostDrive::NamedHostName(const HostDir& dir, const std::string& dosName,
                                     const std::string& longName) {
  bool usable = !longName.empty() && longName.size() <= NAME_MAX && longName != "." &&
                longName != ".." && longName.find('/') == std::string::npos &&
                longName.find('\0') == std::string::npos;
  // A name that is itself another valid 8.3 name would show the entry under that name; one
  // that is none needs an alias, which only a name with a tail is looked up as.
  std::string plain = usable ? PlainShortName(longName) : std::string();
  bool reachable = !plain.empty() || dosName.find('~') != std::string::npos;
  struct stat st;
  if (!usable || (!plain.empty() && plain != dosName) || !reachable ||
      fstatat(dir.Fd(), longName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return NewHostName(dosName);
  if (plain.empty() && fstat(dir.Fd(), &st) == 0)
    memos_[DirKey{st.st_dev, st.st_ino}][longName] = dosName;
  return longName;
}

AliasHint HostDrive::AliasHintOf(const HostDir& dir, const std::string& name) {
  AliasHint hint;
  struct statx sx;
  if (statx(dir.Fd(), name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 &&
      (sx.stx_mask & STATX_BTIME)) {
    hint.bornSeconds = sx.stx_btime.tv_sec;
    hint.bornNanoseconds = sx.stx_btime.tv_nsec;
  }
  if (noXattrs_) return hint;
  char value[512];
  ssize_t length = ReadStored(dir, name, kAliasPinName, value, sizeof value);
  if (length > 0)
    hint.pinned = DecodeAliasPin(std::string_view(value, static_cast<size_t>(length)), name);
  return hint;
}

namespace {

// Below this many hints a directory's are read one after another: threads would cost more.
constexpr size_t kHintsAheadFrom = 256;

}  // namespace

std::vector<std::optional<AliasHint>> HostDrive::AliasHintsAhead(
    const HostDir& dir, const std::vector<std::string>& hosts, const std::vector<std::string>& keys,
    const AliasMemo& memo) {
  // The entries without a name of their own and without an alias kept: MapHostNames asks
  // each of them for its hint.
  std::vector<size_t> wanted;
  for (size_t i = 0; i < hosts.size(); ++i)
    if (!IsValidShortName(keys[i]) && !memo.count(hosts[i])) wanted.push_back(i);
  if (wanted.size() < kHintsAheadFrom) return {};
  std::vector<std::optional<AliasHint>> ahead(hosts.size());
  // The first on this thread: how the host is asked is settled before the workers ask it.
  ahead[wanted[0]] = AliasHintOf(dir, hosts[wanted[0]]);
  std::atomic<size_t> next{1};
  auto work = [&] {
    for (size_t k; (k = next.fetch_add(1)) < wanted.size();)
      ahead[wanted[k]] = AliasHintOf(dir, hosts[wanted[k]]);
  };
  std::vector<std::thread> workers;
  try {
    for (unsigned w = 0; w < HostWorkerCount(); ++w) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads, or none: this one reads what is left.
  }
  work();
  for (std::thread& worker : workers) worker.join();
  return ahead;
}

void HostDrive::PinAlias(int fd, const std::string& host, const std::string& dosName) {
  if (noXattrs_ || fd < 0) return;
  std::string pin = EncodeAliasPin(dosName, host);
  // Without the pin the entry keeps its alias by birth order alone: nothing to report.
  if (fsetxattr(fd, kAliasPinName, pin.data(), pin.size(), 0) != 0 && errno == ENOTSUP)
    noXattrs_ = true;
}

void HostDrive::PinSiblings(const HostDir& dir) {
  if (noXattrs_) return;
  // A directory walked to is known by its descriptor, which spares a call per removal.
  DirKey key;
  auto walked = std::find_if(resolved_.begin(), resolved_.end(),
                             [&](const auto& each) { return each.second.dir.fd == dir.fd; });
  struct stat st;
  if (walked != resolved_.end())
    key = walked->second.key;
  else if (fstat(dir.Fd(), &st) == 0)
    key = DirKey{st.st_dev, st.st_ino};
  else
    return;
  auto at = names_.find(key);
  if (at == names_.end() || at->second.pinned) return;
  DirectoryNames& names = at->second.names;
  const std::vector<std::string>& dosNames = DosNamesOf(dir, names, key);
  // A DOS name is a valid 8.3 name: a host name stands for it by itself when its key is it.
  const std::vector<std::string>& keys = names.keys();
  for (size_t i = 0; i < names.hosts().size(); ++i) {
    const std::string& host = names.hosts()[i];
    if (names.types()[i] == DT_LNK || keys[i] == dosNames[i] ||
        AliasHintOf(dir, host).pinned == dosNames[i])
      continue;
    HostFd fd(openat(dir.Fd(), host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    PinAlias(fd.get(), host, dosNames[i]);
  }
  at->second.pinned = true;
}

}  // namespace dos
