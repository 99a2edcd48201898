#include "help/man_pages.h"

#include <algorithm>
#include <cctype>

namespace guida {

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

/// A text line as roff shows it literally: backslashes escaped, a leading control character
/// made harmless, trailing blanks dropped.
std::string Literal(const std::string& line) {
  std::string out;
  if (!line.empty() && (line[0] == '.' || line[0] == '\'')) out = "\\&";
  for (char c : line.substr(0, line.find_last_not_of(' ') + 1))
    out += c == '\\' ? "\\e" : std::string(1, c);
  return out;
}

bool IsBlank(const std::string& line) {
  return line.find_first_not_of(' ') == std::string::npos;
}

/// The part after "NAME -- " of a topic's first line, or nothing when it has no such line.
std::string TitleOf(const ManTopic& topic) {
  if (topic.lines.empty()) return "";
  size_t dashes = topic.lines[0].find(" -- ");
  return dashes == std::string::npos ? "" : topic.lines[0].substr(dashes + 4);
}

/// The topic's lines without its title line and the blank lines around the text.
std::vector<std::string> BodyOf(const ManTopic& topic) {
  std::vector<std::string> lines = topic.lines;
  if (!TitleOf(topic).empty()) lines.erase(lines.begin());
  while (!lines.empty() && IsBlank(lines.front())) lines.erase(lines.begin());
  while (!lines.empty() && IsBlank(lines.back())) lines.pop_back();
  return lines;
}

void AppendLines(std::string& out, std::vector<std::string>::const_iterator begin,
                 std::vector<std::string>::const_iterator end) {
  out += ".nf\n";
  for (auto line = begin; line != end; ++line) out += Literal(*line) + "\n";
  out += ".fi\n";
}

/// A program's page: its command line (the indented lines that open the text) as the
/// synopsis, the rest as the description.
void AppendProgramPage(std::string& out, const ManTopic& topic) {
  std::vector<std::string> lines = BodyOf(topic);
  auto synopsisEnd = std::find_if(lines.begin(), lines.end(), IsBlank);
  bool indented = std::all_of(lines.begin(), synopsisEnd,
                              [](const std::string& line) { return line.rfind("  ", 0) == 0; });
  if (synopsisEnd != lines.begin() && synopsisEnd != lines.end() && indented) {
    out += ".SH SYNOPSIS\n";
    AppendLines(out, lines.begin(), synopsisEnd);
    while (synopsisEnd != lines.end() && IsBlank(*synopsisEnd)) ++synopsisEnd;
  } else {
    synopsisEnd = lines.begin();
  }
  out += ".SH DESCRIPTION\n";
  AppendLines(out, synopsisEnd, lines.end());
}

}  // namespace

std::string ManPageFileName(const ManPage& page) {
  return page.name + "." + std::to_string(page.section);
}

std::string RenderManPage(const ManPage& page, const std::string& date, const std::string& source,
                          const std::vector<ManPage>& others) {
  std::string description = page.description;
  if (description.empty() && !page.topics.empty()) description = TitleOf(page.topics[0]);
  std::string out =
      ".\\\" Made by mkhelp from the suite's help source; change that, not this page.\n";
  out += ".TH " + Upper(page.name) + " " + std::to_string(page.section) + " " + date + " \"" +
         source + "\" \"Tessary manual\"\n";
  out += ".SH NAME\n" + page.name + " \\- " + Literal(description) + "\n";
  if (page.topics.size() == 1) {
    AppendProgramPage(out, page.topics[0]);
  } else {
    for (const ManTopic& topic : page.topics) {
      out += ".SH " + topic.name + "\n";
      if (!TitleOf(topic).empty()) out += Literal(TitleOf(topic)) + ".\n";
      std::vector<std::string> lines = BodyOf(topic);
      AppendLines(out, lines.begin(), lines.end());
    }
  }
  std::string seeAlso;
  for (const ManPage& other : others) {
    if (other.name == page.name) continue;
    if (!seeAlso.empty()) seeAlso += ",\n";
    seeAlso += ".BR " + other.name + " (" + std::to_string(other.section) + ")";
  }
  if (!seeAlso.empty()) out += ".SH SEE ALSO\n" + seeAlso + "\n";
  return out;
}

}  // namespace guida
