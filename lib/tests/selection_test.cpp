/*
 * Checks how command line arguments become the global `selection` record, and which texts and
 * result codes bad arguments give. The first three tests call the matching and letter-parsing
 * functions directly. The tests on the fixture go through ParseErrors, which runs Parse with
 * standard error captured, checks the result and hands back the text; the tests then read the
 * effect from `selection`. Since that record and the tool handler are shared state, the fixture
 * restores the handler around each test, and Parse itself resets the record.
 */
#include "lib/selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/tests/lib_fixture.h"

namespace {

using lib_testing::Parse;
using lib_testing::selection;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// DosDateTime of a date and time, for expected values.
uint32_t Stamp(int year, int month, int day, int hours = 0, int minutes = 0, int seconds = 0) {
  // The DOS layout keeps the year since 1980 from bit 9, the month from bit 5 and the day below.
  // For 1993-01-15 that is 13 * 512 + 1 * 32 + 15 = 6703 (0x1A2F). With the date in the high half,
  // stamps compare in time order as plain integers. Seconds are stored halved, so an odd second is
  // lost.
  uint32_t date = static_cast<uint32_t>((year - 1980) * 512 + month * 32 + day);
  return date << 16 | static_cast<uint32_t>(hours * 2048 + minutes * 32 + seconds / 2);
}

// Pins the platform date to 1993-01-11, because date modifiers given without a date fall back to
// today. The handler is reset before and after each test, since the lambdas some tests install
// hold references to their local variables.
class SelectionTest : public testing::Test {
 protected:
  void SetUp() override {
    lib_testing::StartPlatformWith("C=/tmp", "", "1993-01-11");
    lib_testing::ResetToolHandler();
  }
  void TearDown() override { lib_testing::ResetToolHandler(); }

  /// Parses `args` and returns what went to standard error.
  std::string ParseErrors(const std::vector<std::string>& args, int expectedResult,
                          unsigned preset = 0x18) {
    // The capture has to be open before Parse runs and fetched before the check below, so that a
    // wrong result code can be reported together with the text that came with it.
    CaptureStderr();
    int result = Parse(args, preset);
    std::string errors = GetCapturedStderr();
    EXPECT_EQ(result, expectedResult) << errors;
    return errors;
  }
};

// The argument must be a prefix of the keyword and have at least `minimum` characters, with the
// slash counted: "/NO" has three and fails a minimum of 4, "/NOLI" has five and passes. One
// character beyond the keyword also fails.
TEST(MatchAbbreviationTest, PrefixOfAtLeastTheMinimum) {
  struct Case {
    const char* argument;
    int minimum;
    bool matches;
  } cases[] = {{"/N", 2, true},        {"/NOLIST", 2, true}, {"/NOL", 2, true},
               {"/NOLISTX", 2, false}, {"/", 2, false},      {"/NX", 2, false},
               {"/NO", 4, false},      {"/NOLI", 4, true},   {"", 0, true}};
  for (const Case& c : cases)
    EXPECT_EQ(MatchAbbreviation("/NOLIST", c.argument, c.minimum), c.matches) << c.argument;
}

// The length of the common prefix decides. "/BI1000" shares "/BI", three characters, so it matches
// and leaves "1000"; "/BE" shares only "/B" and fails. On failure the cursor must stay where it
// was, so that another keyword can be tried on the same text.
TEST(MatchKeywordTest, AdvancesOverTheCommonPrefix) {
  struct Case {
    const char* text;
    int minimum;
    bool matches;
    const char* rest;  // what stays at the cursor
  } cases[] = {{"/BI1000", 3, true, "1000"},
               {"/BIGG:1000", 3, true, ":1000"},
               {"/BIGGER=1000", 3, true, "=1000"},
               {"/BIGGERX", 3, true, "X"},
               {"/B", 3, false, "/B"},
               {"/BE", 3, false, "/BE"},
               {"/BIGGER", 3, true, ""}};
  for (const Case& c : cases) {
    const char* cursor = c.text;
    EXPECT_EQ(MatchKeyword("/BIGGER", cursor, c.minimum), c.matches) << c.text;
    EXPECT_STREQ(cursor, c.rest) << c.text;
  }
}

// Each letter adds its DOS attribute bit: R 0x01, H 0x02, S 0x04, V 0x08, D 0x10, A 0x20, so
// "RHSA" gives 0x27 in whatever order. Failure is -1, because 0 is the valid result for no
// letters. X is refused even when allowed, and lower case is refused here although Parse accepts
// "+rh".
TEST(ParseAttributeLettersTest, BitsOrFirstBadLetter) {
  struct Case {
    const char* allowed;
    const char* letters;
    int bits;
    const char* error;
  } cases[] = {
      {"ASHR", "", 0, ""},
      {"ASHR", "A", 0x20, ""},
      {"ASHR", "RHSA", 0x27, ""},
      {"ADVSHR", "DV", 0x18, ""},
      {"ASHR", "D", -1, "Invalid attribute specifier \"D\"\n"},
      {"ASHR", "R-H", -1, "Invalid attribute specifier \"-\"\n"},
      {"ASHR", "r", -1, "Invalid attribute specifier \"r\"\n"},
      {"ASHRX", "X", -1, "Invalid attribute specifier \"X\"\n"},
  };
  for (const Case& c : cases) {
    CaptureStderr();
    EXPECT_EQ(ParseAttributeLetters(c.allowed, c.letters), c.bits) << c.letters;
    EXPECT_EQ(GetCapturedStderr(), c.error) << c.letters;
  }
}

TEST_F(SelectionTest, StartsFromTheDefaultsButKeepsThePreset) {
  // Leftovers from an earlier parse, which the next one has to clear.
  selection.minimumSize = 5;
  selection.excludeList[0] = 'X';
  EXPECT_EQ(ParseErrors({}, 0, 0x06), "");
  EXPECT_EQ(selection.requiredAttributes, 0);
  // Only the excluded attributes come from the preset; the other fields return to the widest
  // range, which lets every date and size through.
  EXPECT_EQ(selection.excludedAttributes, 0x06);
  EXPECT_EQ(selection.since, 0u);
  EXPECT_EQ(selection.before, 0xFFFFFFFFu);
  EXPECT_EQ(selection.minimumSize, 0u);
  EXPECT_EQ(selection.maximumSize, UINT64_MAX);
  EXPECT_STREQ(selection.excludeList, "");
}

TEST_F(SelectionTest, AttributeSpecifiers) {
  struct Case {
    std::vector<std::string> args;
    int result;
    unsigned required;
    unsigned excluded;
    const char* error;
  } cases[] = {
      {{"+", "-"}, 0, 0, 0x18, ""},
      {{"+rh"}, 0, 0x03, 0x18, ""},
      {{"+A", "-r"}, 0, 0x20, 0x19, ""},
      {{"+R-H"}, 4, 0, 0x18, "Invalid attribute specifier \"-\"\n"},
      {{"-OLD"}, 4, 0, 0x18, "Invalid attribute specifier \"O\"\n"},
      {{"+D"}, 4, 0, 0x18, "Invalid attribute specifier \"D\"\n"},
      {{"+H", "-H"}, 4, 0x02, 0x1A, "Conflicting attribute specifiers.\n"},
  };
  // A minus specifier adds to the preset: "-r" turns 0x18 into 0x19, while a bare "+" or "-"
  // changes nothing.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseErrors(c.args, c.result), c.error) << c.args[0];
    // After a failed parse only the message and the result count; the attribute columns of those
    // rows are not compared.
    if (c.result != 0) continue;
    EXPECT_EQ(selection.requiredAttributes, c.required) << c.args[0];
    EXPECT_EQ(selection.excludedAttributes, c.excluded) << c.args[0];
  }
}

TEST_F(SelectionTest, ConflictWithTheToolPreset) {
  // The preset 0x06 already excludes hidden files (0x02), so requiring them conflicts even without
  // a minus specifier on the command line.
  EXPECT_EQ(ParseErrors({"+H"}, 4, 0x06), "Conflicting attribute specifiers.\n");
}

TEST_F(SelectionTest, PiecesReachTheToolHandlerFirst) {
  std::vector<std::string> seen;
  lib_testing::tool.toolOptionHandler = [&](char* piece) {
    seen.push_back(piece);
    return piece[0] == '/' && piece[1] == 'O' ? 1 : 0;
  };
  // The argument is cut in front of each slash, and the pieces that start with a slash arrive in
  // upper case. A result of 1 means the tool has taken the piece.
  EXPECT_EQ(ParseErrors({"/overwrite/on:1-5-93"}, 0), "");
  EXPECT_EQ(seen, (std::vector<std::string>{"/OVERWRITE", "/ON:1-5-93"}));
  EXPECT_EQ(selection.since, 0u);  // /ON was taken by the tool

  seen.clear();
  lib_testing::tool.toolOptionHandler = [&](char* piece) {
    seen.push_back(piece);
    return piece[0] != '/' ? 1 : 0;
  };
  // The handler sees "-old.txt" before it can be read as attribute letters, and plain names keep
  // their case. The declined "/N" ends parsing, so "/q" is never offered.
  EXPECT_EQ(ParseErrors({"-old.txt", "*.txt/n", "/q"}, 4), "Unrecognized modifier: /N\n");
  EXPECT_EQ(seen, (std::vector<std::string>{"-old.txt", "*.txt", "/N"}));
}

TEST_F(SelectionTest, NegativeHandlerResultStopsParsing) {
  int calls = 0;
  lib_testing::tool.toolOptionHandler = [&](char*) {
    ++calls;
    return -1;
  };
  // A negative result gives 0 and no message, and neither the rest of the same argument nor the
  // next argument is looked at.
  EXPECT_EQ(ParseErrors({"/STOP/BOGUS", "/BOGUS"}, 0), "");
  EXPECT_EQ(calls, 1);
}

// "/B" is too short to tell BEFORE from BIGGER. A trailing slash forms a piece of its own and is
// reported as such.
TEST_F(SelectionTest, UnrecognizedPieces) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"/B"}, "Unrecognized modifier: /B\n"},
      {{"/x"}, "Unrecognized modifier: /X\n"},
      {{"/BEFORE:1-1-93/"}, "Unrecognized modifier: /\n"},
      {{"FILE.TXT"}, "Unrecognized modifier: FILE.TXT\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseErrors(c.args, 4), c.error) << c.args[0];
}

// /BEFORE and /SINCE each set one end of the range. /ON sets both, exactly one day apart, so
// "/O:1-15-93:12:00" runs from noon on the 15th to noon on the 16th; the leap day and New Year's
// Eve rows check the carry into the next month and year.
TEST_F(SelectionTest, DateModifiers) {
  struct Case {
    const char* arg;
    uint32_t since;
    uint32_t before;
  } cases[] = {
      {"/BEFORE:1-15-93", 0, Stamp(1993, 1, 15)},
      {"/bef=1-15-93:14:30", 0, Stamp(1993, 1, 15, 14, 30)},
      {"/BEFORE", 0, Stamp(1993, 1, 11)},
      {"/BEFORE12:00", 0, Stamp(1993, 1, 11, 12)},
      {"/SINCE:2-29-92", Stamp(1992, 2, 29), 0xFFFFFFFF},
      {"/ON:1-15-93", Stamp(1993, 1, 15), Stamp(1993, 1, 16)},
      {"/O:1-15-93:12:00", Stamp(1993, 1, 15, 12), Stamp(1993, 1, 16, 12)},
      {"/ON:2-29-92", Stamp(1992, 2, 29), Stamp(1992, 3, 1)},
      {"/ON:12-31-93", Stamp(1993, 12, 31), Stamp(1994, 1, 1)},
      {"/ON", Stamp(1993, 1, 11), Stamp(1993, 1, 12)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseErrors({c.arg}, 0), "") << c.arg;
    EXPECT_EQ(selection.since, c.since) << c.arg;
    EXPECT_EQ(selection.before, c.before) << c.arg;
  }
  // A repeated modifier replaces the earlier value, even with an earlier date.
  EXPECT_EQ(ParseErrors({"/BEFORE:1-1-93", "/BEFORE:1-1-92"}, 0), "");
  EXPECT_EQ(selection.before, Stamp(1992, 1, 1));
}

// The message quotes the text from where reading failed, which may include the separator:
// ":2-30-92" comes back whole, but "/ON:MONX" reports only "X".
TEST_F(SelectionTest, RejectedDateValues) {
  struct Case {
    const char* arg;
    const char* error;
  } cases[] = {
      {"/BEFOREX", "Invalid date/time: X\n"},
      {"/BEFORE:2-30-92", "Invalid date/time: :2-30-92\n"},
      {"/SINCE=12:00", "Invalid date/time: =12:00\n"},
      {"/ON:MONX", "Invalid date/time: X\n"},
      {"/ON:T", "Invalid date/time: :T\n"},
      {"/SINCE:1-15-93:14:30:", "Invalid date/time: :1-15-93:14:30:\n"},
      {"/BEFORE:1-1-1995", "Invalid date/time: :1-1-1995\n"},
      {"/BEFORE:1994-03-16", "Invalid date/time: :1994-03-16\n"},
  };
  // The accepted form follows each rejection once.
  const std::string form = "A date is month-day[-yy], a time hh:mm[:ss]: /BEFORE:1-15-93:14:30\n";
  for (const Case& c : cases) EXPECT_EQ(ParseErrors({c.arg}, 4), c.error + form) << c.arg;
}

TEST_F(SelectionTest, SizeModifiers) {
  EXPECT_EQ(ParseErrors({"/BIGGER:1000", "/SMALLER=1000"}, 0), "");
  EXPECT_EQ(selection.minimumSize, 1000u);
  EXPECT_EQ(selection.maximumSize, 1000u);
  // The separator may be left out, and sizes go beyond 32 bits. The second value is exactly
  // UINT64_MAX; one more, in the table below, must be refused and not wrap to 0. Only one
  // separator is skipped, so "/SMALLER:: 5" leaves ": 5".
  EXPECT_EQ(ParseErrors({"/BI5000000000", "/SM18446744073709551615"}, 0), "");
  EXPECT_EQ(selection.minimumSize, 5000000000u);
  EXPECT_EQ(selection.maximumSize, UINT64_MAX);

  struct Case {
    const char* arg;
    const char* error;
  } cases[] = {
      {"/BIGGER:12K", "Invalid file size: 12K\n"},
      {"/BIGGER:-5", "Invalid file size: -5\n"},
      {"/BIGGER", "Invalid file size: \n"},
      {"/SMALLER:: 5", "Invalid file size: : 5\n"},
      {"/SMALLER:18446744073709551616", "Invalid file size: 18446744073709551616\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseErrors({c.arg}, 4), c.error) << c.arg;
}

// Repeated lists are joined with a comma, and each name is put in upper case and completed: "old"
// becomes "OLD.*" and ".bak" becomes "*.BAK". Empty items vanish, but a list that is empty
// altogether becomes "*.*", unless names are there already.
TEST_F(SelectionTest, ExcludeLists) {
  struct Case {
    std::vector<std::string> args;
    const char* list;
  } cases[] = {
      {{"/EXCLUDE:*.BAK", "/EXCLUDE:*.TMP"}, "*.BAK,*.TMP"},
      {{"/E:old", "/EX=.bak"}, "OLD.*,*.BAK"},
      {{"/EXCLUDE:"}, "*.*"},
      {{"/EXCLUDE:*.BAK", "/EXCLUDE:"}, "*.BAK"},
      {{"/EXCLUDE:A.TXT,,B.TXT,"}, "A.TXT,B.TXT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseErrors(c.args, 0), "") << c.args[0];
    EXPECT_STREQ(selection.excludeList, c.list) << c.args[0];
  }
  EXPECT_EQ(ParseErrors({"/EXCLUDE"}, 4), "");
  EXPECT_EQ(ParseErrors({"/EXCLUDE:A.B.C"}, 4), "\"A.B.C\" is not a valid filename.\n");
}

TEST_F(SelectionTest, TextLimits) {
  std::string longArgument(300, 'A');
  EXPECT_EQ(ParseErrors({longArgument}, 4),
            "Argument longer than 255 characters: " + std::string(40, 'A') + "...\n");

  // Each name takes 12 characters and a comma, so 40 of them would need 519 characters, although
  // every single argument is short.
  std::vector<std::string> exclusions(40, "/EXCLUDE:ABCDEFGH.TXT");
  std::string errors = ParseErrors(exclusions, 4);
  EXPECT_EQ(errors, "Exclude list too long: /EXCLUDE:ABCDEFGH.TXT\n");

  // Completion may grow a list that fits as typed.
  std::string names = "/EXCLUDE:A";
  // One hundred names of one letter take 199 characters, 208 with "/EXCLUDE:", which is within the
  // 255 allowed for an argument. Completed to "A.*" they need 399.
  for (int i = 0; i < 99; ++i) names += ",A";
  EXPECT_EQ(ParseErrors({names}, 4).rfind("Name list too long: A.*,A.*,", 0), 0u);
}

TEST(PrintModifierUsageTest, TheTwoCommonLines) {
  CaptureStderr();
  PrintModifierUsage(lib_testing::tool, "TEST path\\...file.ext");
  EXPECT_EQ(GetCapturedStderr(),
            "Usage:\tTEST path\\...file.ext \n  +ASHR -ASHR /EXCLUDE:file.ext  /?\n"
            "  /BEFORE:date:time /SINCE:date:time /ON:date:time /BIGGER:size /SMALLER:size\n");
}

}  // namespace
