#include "help/man_pages.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <sstream>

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

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

/// The programs whose command lines an example may show, by their DOS names.
bool IsProgramName(const std::string& word) {
  static const char* const kPrograms[] = {"REPLIX", "RELOKA",         "FLAGO", "ZAPF",
                                          "PRUNA",  "LISTA",          "GUIDA", "MKFATIMG",
                                          "MKHELP", "TESSARY-INSTALL"};
  return std::any_of(std::begin(kPrograms), std::end(kPrograms),
                     [&](const char* name) { return Upper(word) == name; });
}

/// `word` as a POSIX shell passes it on unchanged: in single quotes unless every character is
/// one that the shell takes as it stands.
std::string ShellWord(const std::string& word) {
  static const char kPlain[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_+-.,/:=@%";
  if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos) return word;
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

/// An example line of the help text: its indentation, the command and the remark after it
/// (set off by two blanks or more).
struct ExampleLine {
  std::string indent;
  std::string command;
  std::string remark;
  bool runs = true;  // a command line; else one filespec as it is typed
};

/// The example as it is typed into a shell, or nothing when the line shows no DOS command
/// line of the suite: the program by its host name, every argument quoted where the shell
/// would change it.
std::optional<ExampleLine> ShellExample(const std::string& line) {
  size_t start = line.find_first_not_of(' ');
  if (start == 0 || start == std::string::npos) return std::nullopt;
  size_t gap = line.find("  ", start);
  std::string command = line.substr(start, gap == std::string::npos ? gap : gap - start);
  std::string remark =
      gap == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', gap));
  std::istringstream in(command);
  std::string program;
  in >> program;
  // A filespec alone is shown as it is typed, with its remark as it stands.
  if (program == command && !IsProgramName(program))
    return ExampleLine{line.substr(0, start), ShellWord(program), remark, false};
  // A line that names the program by its host name is in shell form already.
  if (!IsProgramName(program) || program != Upper(program)) return std::nullopt;
  ExampleLine example{line.substr(0, start), Lower(program), remark};
  for (std::string word; in >> word;) example.command += " " + ShellWord(word);
  return example;
}

/// The lines of a topic as its manual page shows them: the command lines of its examples
/// (the indented lines after "Example:" or "Examples:", up to a blank line) in shell form,
/// their remarks as shell comments in one column, and a filespec shown alone quoted as it is
/// typed.
std::vector<std::string> WithShellExamples(const std::vector<std::string>& lines) {
  std::vector<std::string> out = lines;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != "Examples:" && out[i] != "Example:") continue;
    size_t end = i + 1;
    while (end < out.size() && !IsBlank(out[end])) ++end;
    std::vector<std::optional<ExampleLine>> examples;
    size_t column = 0;
    for (size_t k = i + 1; k < end; ++k) {
      examples.push_back(ShellExample(out[k]));
      if (examples.back())
        column = std::max(column, examples.back()->indent.size() + examples.back()->command.size());
    }
    for (size_t k = i + 1; k < end; ++k) {
      const std::optional<ExampleLine>& example = examples[k - i - 1];
      if (!example) continue;
      out[k] = example->indent + example->command;
      if (!example->remark.empty())
        out[k] += std::string(column + 2 - out[k].size(), ' ') + (example->runs ? "# " : "") +
                  example->remark;
    }
    i = end;
  }
  return out;
}

/// The part after "NAME -- " of a topic's first line, or nothing when it has no such line.
std::string TitleOf(const ManTopic& topic) {
  if (topic.lines.empty()) return "";
  size_t dashes = topic.lines[0].find(" -- ");
  return dashes == std::string::npos ? "" : topic.lines[0].substr(dashes + 4);
}

/// The topic's lines without its title line and the blank lines around the text.
std::vector<std::string> BodyOf(const ManTopic& topic) {
  std::vector<std::string> lines = WithShellExamples(topic.lines);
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
