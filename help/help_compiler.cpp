/*
 * Turns help source into the bytes of a help file, or into the manual pages that its topics belong
 * to. Both entry points run the same pass, Compile, which sends each line to AddLine and gathers
 * text, topics, list order and pages in one Compilation. Topic offsets are positions in the text
 * gathered so far, so lines must be taken in source order. What depends on later lines, such as
 * ordered names and topics without text, is checked once the source is read. The first error ends
 * the pass and goes back to the caller with its line number.
 */
#include "help/help_compiler.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

#include "help/help_file.h"

namespace guida {

namespace {

constexpr int kTabWidth = 8;
// One byte of the record's name field is kept for the terminating zero.
constexpr size_t kLongestName = kTopicNameSize - 1;

struct SourceTopic {
  std::string name;
  // Counted from the start of Compilation::text; the header and topic table are not included.
  uint32_t offset = 0;
  int line = 0;
  int page = -1;                      // index into Compilation::pages, or -1 when on no page
  std::vector<std::string> manLines;  // the lines its manual page shows, tabs expanded
};

// Which renderings a text line belongs to.
enum class LineFor { kBoth, kHelp, kMan };

struct OrderEntry {
  std::string name;
  int line = 0;
};

struct Compilation {
  std::string text;
  std::vector<SourceTopic> topics;
  std::vector<OrderEntry> order;
  std::vector<ManPage> pages;  // their topics are filled in once the whole text is read
  CompileError error;
};

// Changes ASCII letters alone, so code page 437 bytes above 127 stay as they are whatever the
// locale.
std::string Upper(std::string name) {
  for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return name;
}

// Always false, so that a check can record its error and leave in one return statement.
[[nodiscard]] bool Fail(Compilation& c, int line, const std::string& message) {
  c.error = {line, message};
  return false;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Names match without regard to case, so COPY and Copy count as the same topic; -1 when there is
// none.
int FindName(const Compilation& c, const std::string& name) {
  for (size_t i = 0; i < c.topics.size(); ++i) {
    if (Upper(c.topics[i].name) == Upper(name)) return static_cast<int>(i);
  }
  return -1;
}

// The blanks depend on the width so far: after "abc" a tab adds 8 - 3 = 5, and at column 0 or 8 it
// adds a full 8.
std::string ExpandTabs(const std::string& line) {
  std::string out;
  for (char ch : line) {
    if (ch == '\t')
      out.append(kTabWidth - out.size() % kTabWidth, ' ');
    else
      out += ch;
  }
  return out;
}

// Lines before the first topic reach the help text but no manual page, as there is no topic to
// hold them.
void AddTextLine(Compilation& c, const std::string& line, LineFor where = LineFor::kBoth) {
  std::string expanded = ExpandTabs(line);
  if (where != LineFor::kMan) c.text += expanded + "\r\n";
  if (where != LineFor::kHelp && !c.topics.empty()) c.topics.back().manLines.push_back(expanded);
}

[[nodiscard]] bool AddTopic(Compilation& c, int line, const std::string& rest) {
  std::vector<std::string> words = Words(rest);
  if (words.size() != 1) return Fail(c, line, "a topic needs one name of one word");
  const std::string& name = words[0];
  if (name.size() > kLongestName) return Fail(c, line, "topic name longer than 21 characters");
  if (FindName(c, name) >= 0) return Fail(c, line, "topic " + name + " is defined twice");
  if (c.topics.size() == kTopicCapacity) return Fail(c, line, "more than 100 topics");
  // The offset is where the next help line will start, so two .topic lines in a row share one
  // offset.
  c.topics.push_back({name, static_cast<uint32_t>(c.text.size()), line, -1, {}});
  return true;
}

[[nodiscard]] bool AddManPage(Compilation& c, int line, const std::string& rest) {
  std::vector<std::string> words = Words(rest);
  if (c.topics.empty()) return Fail(c, line, ".man before the first topic");
  if (words.size() < 2 || words[1].size() != 1 || words[1][0] < '1' || words[1][0] > '9')
    return Fail(c, line, ".man needs a page name and a section number");
  // Refused even when both .man lines name the same page.
  if (c.topics.back().page >= 0) return Fail(c, line, "topic on two manual pages");
  auto page = std::find_if(c.pages.begin(), c.pages.end(),
                           [&](const ManPage& p) { return p.name == words[0]; });
  if (page == c.pages.end()) {
    size_t start = rest.find(words[1]) + 1;
    // With nothing after the section the search gives npos; the min turns that into the length of
    // rest, so the description is empty and substr does not throw.
    std::string description =
        rest.substr(std::min(rest.find_first_not_of(" \t", start), rest.size()));
    // Inserting can move the vector's storage, so the returned iterator replaces the old one
    // before the index is taken from it.
    page = c.pages.insert(page, {words[0], words[1][0] - '0', description, {}});
  }
  c.topics.back().page = static_cast<int>(page - c.pages.begin());
  return true;
}

[[nodiscard]] bool AddLine(Compilation& c, int line, const std::string& text) {
  if (text.empty() || text[0] != '.') return AddTextLine(c, text), true;
  if (text.compare(0, 2, "..") == 0) return AddTextLine(c, text.substr(1)), true;
  // For ".topic COPY" the blank is at 6, giving "topic" and the rest " COPY". Without a blank,
  // npos - 1 is still large enough for substr to take the whole line.
  std::string directive = text.substr(1, text.find_first_of(" \t") - 1);
  std::string rest = text.substr(1 + directive.size());
  if (directive == "topic") return AddTopic(c, line, rest);
  if (directive == "rem") return true;
  // Only the one separator after the directive is dropped, so further indentation stays part of
  // the text.
  if (directive == "helponly")
    return AddTextLine(c, rest.substr(rest.empty() ? 0 : 1), LineFor::kHelp), true;
  if (directive == "manonly")
    return AddTextLine(c, rest.substr(rest.empty() ? 0 : 1), LineFor::kMan), true;
  if (directive == "man") return AddManPage(c, line, rest);
  if (directive == "order") {
    // Names are stored unchecked because their topics may be defined further down; ListOrder looks
    // them up.
    for (const std::string& name : Words(rest)) c.order.push_back({name, line});
    return true;
  }
  return Fail(c, line, "unknown directive ." + directive);
}

// The list order: the .order names first, then the other topics in source order.
[[nodiscard]] bool ListOrder(Compilation& c, std::vector<int>& order) {
  // Marks the topics already listed, both to refuse a repeated name and to find those left over.
  // Topics A, B, C with ".order C" give 2, 0, 1.
  std::vector<bool> placed(c.topics.size());
  for (const OrderEntry& entry : c.order) {
    int t = FindName(c, entry.name);
    if (t < 0) return Fail(c, entry.line, "no topic " + entry.name);
    if (placed[t]) return Fail(c, entry.line, "topic " + entry.name + " is ordered twice");
    placed[t] = true;
    order.push_back(t);
  }
  for (size_t t = 0; t < c.topics.size(); ++t) {
    if (!placed[t]) order.push_back(static_cast<int>(t));
  }
  return true;
}

// Low byte first; -1 comes out as FF FF, which marks the end of the topic list.
void WriteInt16(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// Records stay in source order and the list order lives in the links: for 2, 0, 1 the first topic
// is 2, next[2] is 0, next[0] is 1 and next[1] stays -1.
void WriteHelpFile(const Compilation& c, const std::vector<int>& order, std::string& output) {
  std::vector<int16_t> next(c.topics.size(), -1);
  for (size_t i = 0; i + 1 < order.size(); ++i) next[order[i]] = static_cast<int16_t>(order[i + 1]);
  output.clear();
  WriteInt16(output, static_cast<int>(c.topics.size()));
  WriteInt16(output, order.empty() ? -1 : order[0]);
  for (size_t t = 0; t < c.topics.size(); ++t) {
    TopicRecord record;
    // Copies the terminating zero too; it fits because AddTopic limits the name's length.
    std::memcpy(record.name, c.topics[t].name.c_str(), c.topics[t].name.size() + 1);
    record.offset = c.topics[t].offset;
    record.next = next[t];
    uint8_t bytes[kTopicRecordSize];
    EncodeTopicRecord(record, bytes);
    output.append(reinterpret_cast<const char*>(bytes), kTopicRecordSize);
  }
  output += c.text;
}

/// Reads and checks the whole source; false with c.error set.
[[nodiscard]] bool Compile(const std::string& source, Compilation& c, std::vector<int>& order) {
  int line = 0;
  for (size_t start = 0; start < source.size(); ++line) {
    // A last line without a line feed ends at the end of the source; a final line feed adds no
    // empty line.
    size_t end = std::min(source.find('\n', start), source.size());
    std::string text = source.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    start = end + 1;
    if (!AddLine(c, line + 1, text)) return false;
  }
  if (c.text.empty()) return Fail(c, std::max(line, 1), "the help text is empty");
  // An offset equal to the text size means that no help line followed the topic, and the loader
  // refuses such a record.
  for (const SourceTopic& topic : c.topics) {
    if (topic.offset >= c.text.size())
      return Fail(c, topic.line, "topic " + topic.name + " has no text");
  }
  return ListOrder(c, order);
}

}  // namespace

bool CompileHelpSource(const std::string& source, std::string& output, CompileError& error) {
  Compilation c;
  std::vector<int> order;
  // On failure `output` is left untouched.
  if (!Compile(source, c, order)) return error = c.error, false;
  WriteHelpFile(c, order, output);
  return true;
}

bool CollectManPages(const std::string& source, std::vector<ManPage>& pages, CompileError& error) {
  Compilation c;
  std::vector<int> order;
  if (!Compile(source, c, order)) return error = c.error, false;
  // Goes through topics in source order, so each page receives its topics in that order; those
  // without a .man line are left out.
  for (size_t t = 0; t < c.topics.size(); ++t) {
    if (c.topics[t].page >= 0)
      c.pages[c.topics[t].page].topics.push_back({c.topics[t].name, c.topics[t].manLines});
  }
  pages = c.pages;
  return true;
}

}  // namespace guida
