// The manual pages: made from the help source with the help file, every one clean under the
// manual-page lint, and a help topic and a page for every program.

#include "help/man_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "help/help_compiler.h"
#include "testing/program_run.h"
#include "testing/test_drive.h"

namespace guida {
namespace {

using testing_support::ReadHostFile;
using testing_support::RunTool;
using testing_support::TempDir;

/// What `mandoc -Tlint` says about a page: nothing for a clean one.
std::string Lint(const std::filesystem::path& page) {
  // Both output streams and a non-zero exit code go into the result, so comparing it with an empty
  // string catches a complaint on either stream as well as a silent failure.
  testing_support::RunResult lint = RunTool("mandoc", {"-Tlint", "-W", "all", page.string()});
  return lint.out + lint.err + (lint.code == 0 ? "" : "exit " + std::to_string(lint.code));
}

/// The topic names of a help source.
std::vector<std::string> TopicNames(const std::string& source) {
  std::vector<std::string> names;
  // The search also hits ".topic " in the middle of a line; the test below keeps a hit at the very
  // start or right after a newline. The 7 is the length of ".topic ": for ".topic ONE\n" at 0 the
  // newline is at 10, so 10 - 0 - 7 = 3 characters are taken.
  for (size_t at = source.find(".topic "); at != std::string::npos;
       at = source.find(".topic ", at + 1)) {
    if (at == 0 || source[at - 1] == '\n')
      names.push_back(source.substr(at + 7, source.find('\n', at) - at - 7));
  }
  return names;
}

// Page and topic names are paired by hand because they do not always agree: tessary-install.1 goes
// with INSTALL and tessary.7 with DRIVES. A new page needs a row here.
TEST(ManPages, EveryProgramHasAHelpTopicAndACleanPage) {
  struct Program {
    std::string page;
    std::string topic;
  } programs[] = {{"replix.1", "REPLIX"}, {"reloka.1", "RELOKA"},
                  {"flago.1", "FLAGO"},   {"zapf.1", "ZAPF"},
                  {"pruna.1", "PRUNA"},   {"lista.1", "LISTA"},
                  {"guida.1", "GUIDA"},   {"tessary-install.1", "INSTALL"},
                  {"mkhelp.1", "MKHELP"}, {"mkfatimg.1", "MKFATIMG"},
                  {"tessary.7", "DRIVES"}};
  std::vector<std::string> topics = TopicNames(ReadHostFile(TESSARY_HELP_SOURCE));
  for (const Program& program : programs) {
    EXPECT_NE(std::find(topics.begin(), topics.end(), program.topic), topics.end())
        << program.topic;
    std::filesystem::path page = std::filesystem::path(TESSARY_MAN_DIR) / program.page;
    // Stops the test here, so that the lint is not run on a page that does not exist.
    ASSERT_TRUE(std::filesystem::exists(page)) << page;
    EXPECT_EQ(Lint(page), "") << page;
  }
  // Counts the directory entries, so a page without a row in the table fails the test too, not
  // just a row without a page.
  size_t pages = std::distance(std::filesystem::directory_iterator(TESSARY_MAN_DIR),
                               std::filesystem::directory_iterator());
  EXPECT_EQ(pages, std::size(programs));
}

// One source, two renderings: the help file keeps the DOS form of an example, the manual page
// shows it as it is typed into a shell; lines marked for one of them appear in it alone.
TEST(ManPages, ExamplesAreQuotedForTheShellAndMarkedLinesGoToOneRendering) {
  // The source mixes lines that must change with lines that must not: known program names, an
  // unknown one, a line already in shell form, a lone filespec and a lone modifier. The FLAGO line
  // comes after the blank line that ends the example block.
  std::string source =
      ".topic ONE\n.man one 1\nONE -- the first\n\n"
      "Examples:\n"
      "  ZAPF C:\\TMP\\*.*                remark\n"
      "  LISTA A:\\...*.* /BARE /BYSIZE   another remark\n"
      "  REPLIX A.TXT,B.TXT C.TXT\n"
      "  NOTAPROGRAM C:\\*.*\n"
      "  zapf 'C:\\X' || echo gone\n"
      "  C:\\...*.BAK                     a filespec\n"
      "  /ON:12-24                        a modifier\n"
      "\n"
      "  FLAGO +R C:\\*.*                no example block\n"
      ".helponly Keys: PgDn\n"
      ".manonly In a shell\n";
  std::string help;
  CompileError error;
  ASSERT_TRUE(CompileHelpSource(source, help, error)) << error.message;
  // The help file keeps the upper-case, unquoted DOS form and gains just the CR LF.
  EXPECT_NE(help.find("  ZAPF C:\\TMP\\*.*                remark\r\n"), std::string::npos);
  EXPECT_NE(help.find("Keys: PgDn\r\n"), std::string::npos);
  EXPECT_EQ(help.find("In a shell"), std::string::npos);

  std::vector<ManPage> pages;
  ASSERT_TRUE(CollectManPages(source, pages, error)) << error.message;
  std::string page = RenderManPage(pages[0], "2026-12-24", "Tessary 1.0.0", pages);
  // In the example block a known program name turns to lower case, an argument with a backslash or
  // wildcard is put in single quotes, and a remark behind a command gets a "#" so the shell would
  // skip it. A,B names without such characters stay bare, and the remark behind a lone filespec
  // gets no "#". Each backslash is written as \e, which roff prints as a backslash; this holds
  // even for lines that are otherwise left alone.
  EXPECT_NE(page.find("Examples:\n"
                      "  zapf 'C:\\eTMP\\e*.*'                # remark\n"
                      "  lista 'A:\\e...*.*' /BARE /BYSIZE  # another remark\n"
                      "  replix A.TXT,B.TXT C.TXT\n"
                      "  NOTAPROGRAM C:\\e*.*\n"
                      "  zapf 'C:\\eX' || echo gone\n"
                      "  'C:\\e...*.BAK'                    a filespec\n"
                      "  /ON:12-24                        a modifier\n"
                      "\n"
                      "  FLAGO +R C:\\e*.*                no example block\n"
                      "In a shell\n.fi\n"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("Keys"), std::string::npos);
}

TEST(ManPages, TextIsShownLiterally) {
  // Three topics for two pages: ONE has its own, while TWO and THREE both name page all in section
  // 7. The text before the first topic belongs to neither page.
  std::string source =
      "Intro\n.topic ONE\n.man one 1\nONE -- the first\n\n  ONE C:\\DOS\\*.*\n\n..dot\n"
      "'quote\nplain   \n.topic TWO\n.man all 7 everything\nTWO -- the second\ntwo\n"
      ".topic THREE\n.man all 7\nthree\n";
  std::vector<ManPage> pages;
  CompileError error;
  ASSERT_TRUE(CollectManPages(source, pages, error)) << error.message;
  ASSERT_EQ(pages.size(), 2u);
  // The indented usage line becomes the synopsis and the rest the description. A line that starts
  // with a dot or a quote would be read by roff as a request, so \& goes in front of it. Trailing
  // blanks are dropped, and the other page is listed under SEE ALSO, which is why the renderer is
  // given all the pages.
  EXPECT_EQ(RenderManPage(pages[0], "2026-12-24", "Tessary 1.0.0", pages),
            ".\\\" Made by mkhelp from the suite's help source; change that, not this page.\n"
            ".TH ONE 1 2026-12-24 \"Tessary 1.0.0\" \"Tessary manual\"\n"
            ".SH NAME\none \\- the first\n.SH SYNOPSIS\n.nf\n  ONE C:\\eDOS\\e*.*\n.fi\n"
            ".SH DESCRIPTION\n.nf\n\\&.dot\n\\&'quote\nplain\n.fi\n.SH SEE ALSO\n.BR all (7)\n");
  EXPECT_EQ(ManPageFileName(pages[1]), "all.7");
  std::string all = RenderManPage(pages[1], "2026-12-24", "Tessary 1.0.0", pages);
  // On a shared page each topic gets its own section heading. The words after "--" become a
  // sentence with a full stop, and THREE, which has no such line, starts straight with its text.
  EXPECT_NE(all.find(".SH NAME\nall \\- everything\n.SH TWO\nthe second.\n.nf\ntwo\n.fi\n"
                     ".SH THREE\n.nf\nthree\n.fi\n"),
            std::string::npos)
      << all;
  TempDir dir;
  for (const ManPage& page : pages) {
    std::filesystem::path file =
        dir.WriteFile(ManPageFileName(page), RenderManPage(page, "2026-12-24", "T", pages));
    EXPECT_EQ(Lint(file), "") << ManPageFileName(page);
  }
}

TEST(ManPages, BadManLinesAreRefusedWithTheirLine) {
  struct Case {
    const char* source;
    int line;
    const char* message;
  } cases[] = {
      {".man one 1\n.topic ONE\nx\n", 1, ".man before the first topic"},
      {".topic ONE\n.man one\nx\n", 2, ".man needs a page name and a section number"},
      {".topic ONE\n.man one x\nx\n", 2, ".man needs a page name and a section number"},
      {".topic ONE\n.man one 1\n.man two 1\nx\n", 3, "topic on two manual pages"},
  };
  for (const Case& c : cases) {
    std::vector<ManPage> pages;
    std::string output;
    CompileError error;
    EXPECT_FALSE(CollectManPages(c.source, pages, error)) << c.source;
    EXPECT_EQ(error.line, c.line) << c.source;
    EXPECT_EQ(error.message, c.message) << c.source;
    // The help compiler must refuse the same sources. This call comes after the checks above
    // because it reuses error.
    EXPECT_FALSE(CompileHelpSource(c.source, output, error)) << c.source;
  }
}

}  // namespace
}  // namespace guida
