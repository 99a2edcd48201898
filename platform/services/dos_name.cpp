#include "platform/services/dos_name.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/services/code_page.h"

namespace dos {

namespace {

// A pattern's `*` stands for the rest of its field: every column from it to the field's end
// matches anything.
void ExpandStars(ShortNameColumns& columns) {
  for (auto [start, end] : {std::pair<size_t, size_t>{0, 8}, {8, 11}}) {
    auto star = std::find(columns.begin() + start, columns.begin() + end, '*');
    std::fill(star, columns.begin() + end, '?');
  }
}

constexpr std::array<bool, 256> NameCharTable() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[c] = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
  for (char c : std::string_view("!#$%&'()-@^_`{}~")) table[static_cast<unsigned char>(c)] = true;
  return table;
}

constexpr std::array<bool, 256> kNameChars = NameCharTable();

// One pass: a base of 1 to 8 characters, then a dot and 1 to 3 characters or nothing.
bool IsValidShape(std::string_view name, bool wild) {
  size_t base = 0, ext = 0;
  bool dot = false;
  for (unsigned char c : name) {
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    if (!kNameChars[c] && !(wild && (c == '*' || c == '?'))) return false;
    if (dot ? ++ext > 3 : ++base > 8) return false;
  }
  return base > 0 && (!dot || ext > 0);
}

}  // namespace

bool IsNameChar(unsigned char c) {
  return kNameChars[c];
}

bool IsValidShortName(std::string_view name) {
  return IsValidShape(name, false);
}

bool HasWildcards(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c == '*' || c == '?'; });
}

bool IsValidPattern(std::string_view pattern) {
  return IsValidShape(pattern, true);
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    auto byte = static_cast<unsigned char>(c);
    // ASCII without the code page's table: names are mostly ASCII, each byte looked at.
    if (byte >= 0x80)
      c = static_cast<char>(UpperChar(byte));
    else if (byte >= 'a' && byte <= 'z')
      c = static_cast<char>(byte - 'a' + 'A');
  }
  return result;
}

ShortNameColumns SpreadShortName(std::string_view name) {
  ShortNameColumns columns;
  columns.fill(' ');
  if (name == "." || name == "..") {
    std::copy(name.begin(), name.end(), columns.begin());
    return columns;
  }
  size_t column = 0;
  for (size_t i = 0; i < name.size() && column < columns.size(); ++i) {
    if (name[i] == '.') {
      column = 8;
      continue;
    }
    columns[column++] = name[i];
  }
  return columns;
}

bool MatchesEveryName(std::string_view pattern) {
  ShortNameColumns want = SpreadShortName(pattern);
  ExpandStars(want);
  return std::all_of(want.begin(), want.end(), [](char c) { return c == '?'; });
}

bool MatchShortName(std::string_view pattern, std::string_view name) {
  ShortNameColumns want = SpreadShortName(pattern);
  ShortNameColumns have = SpreadShortName(name);
  ExpandStars(want);
  ExpandStars(have);
  for (size_t i = 0; i < want.size(); ++i)
    if (want[i] != '?' && want[i] != have[i]) return false;
  return true;
}

namespace {

// The characters of `part` (in the code page) that may stand in a DOS name, at most `limit`
// of them: letters upper-cased, blanks and dots dropped, any other character (a run of
// characters that the code page lacks counting as one) turned into `_`.
std::string AliasFilter(std::string_view part, size_t limit) {
  std::string out;
  bool inForeign = false;
  for (unsigned char c : part) {
    if (out.size() == limit) break;
    bool foreign = c == kNoCharacter;
    if (foreign && inForeign) continue;
    inForeign = foreign;
    c = UpperChar(c);
    if (c == ' ' || c == '.') continue;
    out.push_back(IsNameChar(c) ? static_cast<char>(c) : '_');
  }
  return out;
}

}  // namespace

AliasParts AliasPartsOf(std::string_view longName) {
  std::string converted;
  (void)Utf8ToCodePage(longName, converted);  // what the code page lacks is kNoCharacter
  std::string_view name = converted;
  size_t first = name.find_first_not_of('.');
  name = first == std::string_view::npos ? std::string_view() : name.substr(first);
  size_t dot = name.rfind('.');
  AliasParts parts;
  parts.base = AliasFilter(name.substr(0, dot), 8);
  if (dot != std::string_view::npos) parts.ext = AliasFilter(name.substr(dot + 1), 3);
  if (parts.base.empty()) parts.base.push_back('_');
  return parts;
}

std::string FormAlias(const AliasParts& parts, unsigned number) {
  std::string digits = std::to_string(number);
  std::string alias = parts.base.substr(0, 8 - std::min<size_t>(8, digits.size() + 1));
  alias += '~';
  alias += digits;
  if (!parts.ext.empty()) alias.append(".").append(parts.ext);
  return alias;
}

bool IsAliasOf(std::string_view name, std::string_view longName) {
  size_t tilde = name.find('~');
  if (tilde == std::string_view::npos) return false;
  unsigned number = 0;
  size_t at = tilde + 1;
  for (; at < name.size() && name[at] >= '0' && name[at] <= '9' && number < kAliasNumberLimit; ++at)
    number = number * 10 + static_cast<unsigned>(name[at] - '0');
  return number > 0 && FormAlias(AliasPartsOf(longName), number) == name;
}

}  // namespace dos
