/*
 * Turns the names in a host directory into the 8.3 names that DOS programs see, and makes host
 * names for the entries they create. MapHostNames first lets valid and unambiguous names stand,
 * then gives the others the alias remembered in the memo, and last builds fresh aliases from a
 * filtered stem and a number. Plain names are claimed before the aliases, so an alias cannot hide
 * a file whose real name looks the same.
 */
#include "platform/host/host_names.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "platform/services/code_page.h"
#include "platform/services/dos_name.h"

namespace dos {

namespace {

// The characters of `part` (in the code page) that may stand in a DOS name, at most `limit`
// of them: letters upper-cased, blanks and dots dropped, any other character (a run of
// characters that the code page lacks counting as one) turned into `_`.
std::string Filter(std::string_view part, size_t limit) {
  std::string out;
  bool inForeign = false;
  for (unsigned char c : part) {
    if (out.size() == limit) break;
    bool foreign = c == kNoCharacter;
    if (foreign && inForeign) continue;
    inForeign = foreign;
    c = UpperChar(c);
    // A dropped blank or dot still ends a run of foreign characters, so two such runs with a blank
    // between them give two `_`.
    if (c == ' ' || c == '.') continue;
    out.push_back(IsNameChar(c) ? static_cast<char>(c) : '_');
  }
  return out;
}

struct AliasParts {
  std::string base;
  std::string ext;
};

AliasParts SplitForAlias(std::string_view hostName) {
  std::string converted;
  (void)Utf8ToCodePage(hostName, converted);  // what the code page lacks is kNoCharacter
  std::string_view host = converted;
  // Leading dots go first, so `.hidden` splits into the base HIDDEN without an extension, not into
  // an extension alone.
  size_t first = host.find_first_not_of('.');
  host = first == std::string_view::npos ? std::string_view() : host.substr(first);
  size_t dot = host.rfind('.');
  AliasParts parts;
  parts.base = Filter(host.substr(0, dot), 8);
  if (dot != std::string_view::npos) parts.ext = Filter(host.substr(dot + 1), 3);
  if (parts.base.empty()) parts.base.push_back('_');
  return parts;
}

std::string FormAlias(const AliasParts& parts, unsigned number) {
  std::string digits = std::to_string(number);
  // The tail takes its room from the base: LONGFILE gives LONGFI~1 and, from number 10, LONGF~10.
  // The `min` keeps the unsigned subtraction from wrapping.
  std::string alias = parts.base.substr(0, 8 - std::min<size_t>(8, digits.size() + 1));
  alias += '~';
  alias += digits;
  if (!parts.ext.empty()) alias.append(".").append(parts.ext);
  return alias;
}

}  // namespace

std::string HostNameKey(std::string_view host) {
  std::string converted;
  (void)Utf8ToCodePage(host, converted);  // kNoCharacter makes the key match no DOS name
  return UpperCase(converted);
}

std::string PlainShortName(std::string_view host) {
  std::string upper = HostNameKey(host);
  return IsValidShortName(upper) ? upper : std::string();
}

std::string CreatedHostName(std::string_view dosName, bool upper) {
  std::string name(dosName);
  if (!upper)
    for (char& c : name) c = static_cast<char>(LowerChar(static_cast<unsigned char>(c)));
  return CodePageToUtf8(name);
}

std::string HostLongName(const std::string& host, std::string_view dosName) {
  if (host == CreatedHostName(dosName, true) || host == CreatedHostName(dosName, false)) return {};
  return host;
}

std::vector<std::string> MapHostNames(const std::vector<std::string>& hosts, AliasMemo& memo) {
  std::vector<std::string> names(hosts.size());
  for (size_t i = 0; i < hosts.size(); ++i) names[i] = PlainShortName(hosts[i]);

  // Names that clash ignoring case stand for neither entry.
  std::vector<size_t> order(hosts.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorting indices puts equal names side by side, so comparing neighbours finds the clashes while
  // `names` keeps the order of `hosts`.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
  std::vector<bool> clash(hosts.size());
  for (size_t k = 1; k < order.size(); ++k) {
    if (names[order[k]].empty() || names[order[k]] != names[order[k - 1]]) continue;
    clash[order[k]] = clash[order[k - 1]] = true;
  }
  std::vector<size_t> pending;
  for (size_t i = 0; i < hosts.size(); ++i) {
    if (clash[i]) names[i].clear();
    if (names[i].empty()) pending.push_back(i);
  }
  if (pending.empty()) {
    memo.clear();
    return names;
  }

  std::unordered_set<std::string> taken;
  for (const std::string& name : names)
    if (!name.empty()) taken.insert(name);
  AliasMemo kept;
  std::vector<size_t> fresh;
  for (size_t i : pending) {
    auto earlier = memo.find(hosts[i]);
    // A remembered alias is given up when a plain name now holds it; the entry then gets a fresh
    // one.
    if (earlier != memo.end() && taken.insert(earlier->second).second) {
      names[i] = earlier->second;
      kept.emplace(hosts[i], names[i]);
    } else {
      fresh.push_back(i);
    }
  }
  std::sort(fresh.begin(), fresh.end(), [&](size_t a, size_t b) { return hosts[a] < hosts[b]; });
  std::unordered_map<std::string, unsigned> nextNumber;
  for (size_t i : fresh) {
    AliasParts parts = SplitForAlias(hosts[i]);
    // Each stem counts on from its last number. Different stems can still meet after the cut, as
    // LONGFILE and LONGFISH both give LONGFI~1, hence the retry against `taken`.
    unsigned& number = nextNumber.try_emplace(parts.base + "." + parts.ext, 1).first->second;
    std::string alias;
    do alias = FormAlias(parts, number++);
    while (!taken.insert(alias).second);
    names[i] = alias;
    kept.emplace(hosts[i], alias);
  }
  // Only names still listed are carried over, so the alias of a deleted entry becomes free.
  memo = std::move(kept);
  return names;
}

}  // namespace dos
