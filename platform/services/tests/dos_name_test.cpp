// 8.3 names, find-first matching, and how host names are seen as DOS names.

#include "platform/services/dos_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/host/host_names.h"
#include "platform/services/case_fold.h"
#include "platform/services/code_page.h"

namespace {

TEST(DosName, ValidNames) {
  for (const char* name :
       {"A", "README.TXT", "12345678.123", "A.B", "$$$.~~~", "{X}-1.@", "CAF\x90.TXT", "\xe9T\xe9"})
    EXPECT_TRUE(dos::IsValidShortName(name)) << name;
  for (const char* name : {"", ".", "..", "123456789", "A.1234", "A.B.C", "A B", "a.txt", "A.",
                           ".TXT", "A*", "A?B", "A+B", "A,B", "A;B", "A=B", "A[1]", "A\x7f"})
    EXPECT_FALSE(dos::IsValidShortName(name)) << name;
  EXPECT_TRUE(dos::IsValidPattern("*.*"));
  EXPECT_TRUE(dos::IsValidPattern("A?C*.T?"));
  // Nine literal characters overflow the base name even though the star could stand for none.
  EXPECT_FALSE(dos::IsValidPattern("ABCDEFGHI*"));
}

// The case map pairs the Latin letters that have both forms in the code page.
TEST(DosName, UpperCaseFollowsTheCodePage) {
  ASSERT_TRUE(dos::SelectCodePage(437));
  // In code page 437, 0x83 is a circumflexed a whose capital is lacking, so it stays; 0xE5 is a
  // Greek letter there, outside the map. Code page 850 has that capital, at 0xB6.
  EXPECT_EQ(dos::UpperCase("caf\x82 \x84\x83\xe5\x87"), "CAF\x90 \x8e\x83\xe5\x80");
  EXPECT_EQ(dos::LowerChar(0x90), 0x82);
  ASSERT_TRUE(dos::SelectCodePage(850));
  EXPECT_EQ(dos::UpperCase("caf\x82 \x84\x83\xe5\x87"), "CAF\x90 \x8e\xb6\xe5\x80");
  EXPECT_EQ(dos::LowerChar(0xb6), 0x83);
  // An unsupported page is refused and the selection made before it stays in force.
  EXPECT_FALSE(dos::SelectCodePage(1252));
  EXPECT_EQ(dos::CodePage(), 850);
  // The selection outlives the test, so 437 is put back for whatever runs next.
  ASSERT_TRUE(dos::SelectCodePage(437));
}

// Long names are one name when Unicode's simple case folding makes them equal, beyond ASCII too.
TEST(LongNameCase, SimpleFoldingOfTheBmp) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"Report.TXT", "report.txt", true},
      {"\xc3\x84rger long.txt", "\xc3\xa4rger long.txt", true},        // Ä ä
      {"\xce\xa3\xce\xbf\xcf\x82", "\xcf\x83\xce\xbf\xcf\x83", true},  // Σος σοσ: final sigma
      {"\xd0\x96\xd1\x83\xd0\xba", "\xd0\xb6\xd1\x83\xd0\xba", true},  // Жук жук
      {"\xc4\x80", "\xc4\x81", true},                                  // Ā ā: a run of pairs
      {"\xe1\xba\x9e", "\xc3\x9f", true},                              // ẞ ß: the simple fold
      {"\xe2\x84\xaa", "k", true},                                     // Kelvin sign
      {"\xef\xbc\xa1", "\xef\xbd\x81", true},                          // fullwidth Ａ ａ
      {"\xc3\x84rger", "Arger", false},
      {"\xc3\x9f", "ss", false},  // a full folding, which long-name systems do not use
      {"\xc4\xb0", "i", false},   // İ folds to two characters: not paired with i
      {"a\xff", "A\xff", true},   // bytes that are no UTF-8 are kept
      {"a\xff", "a\xfe", false},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::SameLongName(c.a, c.b), c.same) << c.a << " / " << c.b;
  EXPECT_EQ(dos::FoldCase(U'\U0001D400'), U'\U0001D400');
  EXPECT_EQ(dos::FoldCase(0x00D7), 0x00D7u);  // × between the Latin-1 letters
}

TEST(DosName, SpreadIntoTheColumnsOfAKey) {
  struct Case {
    const char* name;
    const char* columns;
  } cases[] = {
      {"NOTES.TXT", "NOTES   TXT"},
      {"README", "README     "},
      {".", ".          "},
      {"..", "..         "},
      {"LONGFILENAME", "LONGFILENAM"},      // a long base runs on into the extension's columns,
      {"LONGFILEN.TXT", "LONGFILETXT"},     // which the extension overwrites,
      {"LONGFILENAME.TXT", "LONGFILENAM"},  // up to the eleventh column
      {"A.B.C", "A       C  "},
      {"*.?", "*       ?  "},
  };
  for (const Case& c : cases) {
    dos::ShortNameColumns columns = dos::SpreadShortName(c.name);
    EXPECT_EQ(std::string(columns.begin(), columns.end()), c.columns) << c.name;
  }
}

// Base and extension are matched apart: "*" alone demands an empty extension, while "*.*" takes
// names without one. A question mark also matches past the end of a part, and whatever follows a
// star within its part is ignored, so "A*B.C" finds AXYZ.C.
TEST(DosName, FindFirstMatching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README.TXT", true},    {"*.*", "README", true},    {"*.*", ".", true},
      {"*", "README", true},          {"*", "README.TXT", false}, {"*.TXT", "A.TXT", true},
      {"*.TXT", "A.TX", false},       {"A?", "A", true},          {"A?", "AB", true},
      {"A?", "ABC", false},           {"A*B.C", "AXYZ.C", true},  {"README.*", "README", true},
      {"?????.TXT", "ABC.TXT", true}, {"R*.T*", "RX.TXT", true},  {"*.?", "A.BC", false},
      {"ABC", "ABC.D", false},        {"ABC.D", "ABC.D", true},   {"*.*", "..", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dos::MatchShortName(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// The memo is new on each call, so no alias carries over from an earlier expectation.
std::string Mapped(const std::vector<std::string>& hosts) {
  dos::AliasMemo memo;
  std::string joined;
  for (const std::string& name : dos::MapHostNames(hosts, memo))
    joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

TEST(HostNames, PlainNamesAndAliases) {
  EXPECT_EQ(Mapped({"readme.txt", "Makefile", "ReadMe.md"}), "README.TXT MAKEFILE README.MD");
  // Spaces and surplus dots are dropped, the last dot starts the extension, and the plus sign
  // becomes an underscore. The base is cut to make room for the tail: six characters plus "~1".
  EXPECT_EQ(Mapped({"Long File Name.text", ".profile", "a.b.c", "x+y"}),
            "LONGFI~1.TEX PROFIL~1 AB~1.C X_Y~1");
  // Names that clash ignoring case are both aliased; aliases skip names that exist.
  EXPECT_EQ(Mapped({"a.txt", "A.TXT", "A~1.TXT"}), "A~3.TXT A~2.TXT A~1.TXT");
  // A name in the code page stands for itself; what the code page lacks makes an alias.
  EXPECT_EQ(Mapped({"\u00e9t\u00e9.txt", "..."}), "\x90T\x90.TXT _~1");
  // The euro sign gives one underscore, not one for each of its three UTF-8 bytes; a byte that is
  // no UTF-8 gives one too.
  EXPECT_EQ(Mapped({"na\u00efve \u2603\u2603.txt", "\u20ac.txt", "caf\xe9.txt"}),
            "NA\x8bVE_~1.TXT _~1.TXT CAF_~1.TXT");
  EXPECT_EQ(Mapped({"\u00e9t\u00e9.txt", "\u00c9T\u00c9.TXT"}), "\x90T\x90~2.TXT \x90T\x90~1.TXT");
}

// The order that listings and the clash check sort names by is that of their bytes, unsigned,
// a name that ends sooner first; two names are equal in it exactly when they are the same.
TEST(HostNames, NameOrderIsTheOrderOfTheBytes) {
  std::vector<std::string> names = {"",
                                    "A",
                                    "A.B",
                                    "AB",
                                    "B",
                                    "Z~1",
                                    "~",
                                    "\x80",
                                    "CAF\x90",
                                    "CAF\x90.TXT",
                                    "12345678",
                                    "1234567.8",
                                    "ABCDEFGH.TX",
                                    "ABCDEFGH.TXT",
                                    "\xff\xff\xff\xff\xff\xff\xff\xff.\xff\xff\xff"};
  for (const std::string& a : names)
    for (const std::string& b : names) {
      EXPECT_EQ(dos::NameOrderOf(a) < dos::NameOrderOf(b), a < b) << a << " " << b;
      EXPECT_EQ(dos::NameOrderOf(a) == dos::NameOrderOf(b), a == b) << a << " " << b;
    }
}

TEST(HostNames, AliasesDependOnTheNamesNotTheirOrder) {
  std::vector<std::string> a = {"document one.doc", "document two.doc", "document three.doc"};
  std::vector<std::string> b = {a[2], a[0], a[1]};
  // Numbers follow the sorted host names: "one" gets 1, "three" 2 and "two" 3.
  EXPECT_EQ(Mapped(a), "DOCUME~1.DOC DOCUME~3.DOC DOCUME~2.DOC");
  EXPECT_EQ(Mapped(b), "DOCUME~2.DOC DOCUME~1.DOC DOCUME~3.DOC");
}

TEST(HostNames, MemoKeepsAnAliasWhileItsEntryExists) {
  dos::AliasMemo memo;
  std::vector<std::string> names =
      dos::MapHostNames({"document one.doc", "document two.doc"}, memo);
  EXPECT_EQ(names[1], "DOCUME~2.DOC");
  // With "document one.doc" gone, a new numbering would give ~1; the memo keeps ~2, so a DOS name
  // already handed out still means the same file.
  names = dos::MapHostNames({"document two.doc"}, memo);
  EXPECT_EQ(names[0], "DOCUME~2.DOC");
  dos::AliasMemo fresh;
  EXPECT_EQ(dos::MapHostNames({"document two.doc"}, fresh)[0], "DOCUME~1.DOC");
}

TEST(HostNames, PinsComeFirstThenBirthOrderThenNames) {
  struct Case {
    std::vector<std::string> hosts;
    std::vector<dos::AliasHint> hints;
    std::string names;
  } cases[] = {
      // Born in this order, whatever the names say.
      {{"document one.doc", "document two.doc"},
       {{"", 2, 0}, {"", 1, 5}},
       "DOCUME~2.DOC DOCUME~1.DOC"},
      // The same moment: names decide.
      {{"document two.doc", "document one.doc"},
       {{"", 7, 7}, {"", 7, 7}},
       "DOCUME~2.DOC DOCUME~1.DOC"},
      // A pin holds against an older entry, which takes the next free alias.
      {{"document one.doc", "document two.doc"},
       {{"", 1, 0}, {"DOCUME~1.DOC", 2, 0}},
       "DOCUME~2.DOC DOCUME~1.DOC"},
      // Two pins of one alias: the older keeps it; a pin never takes a plain name.
      {{"document one.doc", "document two.doc", "a~1.txt", "a one.txt"},
       {{"DOCUME~7.DOC", 3, 0}, {"DOCUME~7.DOC", 2, 0}, {}, {"A~1.TXT", 1, 0}},
       "DOCUME~1.DOC DOCUME~7.DOC A~1.TXT AONE~1.TXT"},
  };
  for (const Case& c : cases) {
    dos::AliasMemo memo;
    std::vector<std::string> names =
        dos::MapHostNames(c.hosts, memo, [&](size_t i) { return c.hints[i]; });
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    EXPECT_EQ(joined, c.names) << c.hosts[0];
  }
}

TEST(HostNames, ManyAliasesOfOneBaseStayDistinct) {
  std::vector<std::string> hosts;
  // 120 names push the tail to three digits, which shortens the base: five letters before ~99,
  // four before ~100, eight characters either way.
  for (int i = 0; i < 120; ++i) hosts.push_back("same base " + std::to_string(i) + ".txt");
  dos::AliasMemo memo;
  std::vector<std::string> names = dos::MapHostNames(hosts, memo);
  std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), hosts.size());
  for (const std::string& name : names) EXPECT_TRUE(dos::IsValidShortName(name)) << name;
  EXPECT_TRUE(distinct.count("SAMEB~99.TXT"));
  EXPECT_TRUE(distinct.count("SAME~100.TXT"));
}

// In a large directory, exactly the names that clash ignoring case are aliased, wherever they
// stand, and every other name stands for itself.
TEST(HostNames, ClashesAmongManyNamesAreFoundWhereverTheyStand) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 3000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%06d.txt", i);
    hosts.push_back(name);
  }
  for (int i = 0; i < 3000; i += 7) hosts.push_back(dos::UpperCase(hosts[static_cast<size_t>(i)]));
  dos::AliasMemo memo;
  std::vector<std::string> names = dos::MapHostNames(hosts, memo);
  for (size_t i = 0; i < hosts.size(); ++i) {
    int number = std::atoi(hosts[i].c_str() + 1);
    bool clashes = number % 7 == 0;
    EXPECT_EQ(names[i].find('~') != std::string::npos, clashes) << hosts[i] << " " << names[i];
    if (!clashes) {
      EXPECT_EQ(names[i], dos::UpperCase(hosts[i]));
    }
  }
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), hosts.size());
}

}  // namespace
