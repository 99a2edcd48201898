/*
 * Checks name matching on its own, then whole walks over small directory trees, by comparing lists
 * of text lines. A walk test builds a tree on drive C:, runs a helper that calls Walker::Start and
 * then Next until the result is no longer positive, and compares the result and path of each
 * delivery with the expected lines. A leading 2 marks the first delivery after a directory was
 * entered, 1 a further one. The platform must be started on its drive before the walk, and the
 * shared `selection` must be reset, since the helpers copy it for each walk.
 */
#include "lib/walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lib/tests/lib_fixture.h"
#include "platform/services/dos.h"
#include "testing/program_run.h"
#include "testing/test_drive.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using Lines = std::vector<std::string>;
using lib_testing::selection;

// Packs a stamp as DOS does, the date in the upper 16 bits and the time in the lower, so that
// comparing integers compares times. 11 January 1993, 12:00 gives the date 13 * 512 + 1 * 32 + 11
// = 6699 and the time 12 * 2048 = 24576.
uint32_t Stamp(int year, int month, int day, int hours = 0, int minutes = 0) {
  uint32_t date = static_cast<uint32_t>((year - 1980) * 512 + month * 32 + day);
  return date << 16 | static_cast<uint32_t>(hours * 2048 + minutes * 32);
}

/// Every delivery of a walk as "result path-and-name".
Lines Walk(const char* filespec, bool childrenFirst = false, WalkOrder order = kOrderName,
           uint16_t required = 0, uint16_t excluded = 0x18) {
  FoundEntry entry;
  Lines delivered;
  // The walk gets a copy, so the attribute masks given here never reach the shared `selection`.
  // The default 0x18 leaves out volume labels (0x08) and directories (0x10).
  SelectionRecord record = selection;
  record.requiredAttributes = required;
  record.excludedAttributes = excluded;
  Walker walker;
  int result = walker.Start(filespec, record, {childrenFirst, order}, &entry);
  for (; result > 0; result = walker.Next(&entry)) {
    EXPECT_EQ(std::string(walker.EntryPath()), std::string(walker.Directory()) + entry.name);
    delivered.push_back(std::to_string(result) + " " + walker.EntryPath());
  }
  // A refusal becomes the last line, such as "-4"; a plain end of 0 adds nothing, so a walk
  // without matches gives an empty list.
  if (result < 0) delivered.push_back(std::to_string(result));
  return delivered;
}

// Gives each test a fresh host directory as drive C: and a cleared `selection`, which would
// otherwise still hold the criteria of an earlier test.
class WalkerTest : public testing::Test {
 protected:
  void SetUp() override {
    lib_testing::StartPlatformWith("C=" + drive_.path().string(), "C:\\");
    selection = SelectionRecord{};
  }

  /// Makes a file through the DOS services with a size, a stamp and attributes.
  static void File(const std::string& path, size_t size = 0,
                   uint32_t stamp = Stamp(1993, 1, 11, 12), uint8_t attribute = 0x20) {
    char parents[256] = {};
    std::strcpy(parents, path.c_str());
    // Cuts the path at each backslash in turn, because a parent must exist before its child: for
    // C:\SUB1\DEEP\Z.TXT it asks for C:, C:\SUB1 and C:\SUB1\DEEP.
    for (char* p = parents; *p != '\0'; ++p) {
      if (*p != '\\') continue;
      *p = '\0';
      // A parent made for an earlier file is there already; CreateFile below checks the path.
      (void)dos::MakeDirectory(parents);
      *p = '\\';
    }
    dos::Handle handle = -1;
    ASSERT_EQ(dos::CreateFile(path.c_str(), 0, handle), 0) << path;
    std::string content(size, 'x');
    size_t done = 0;
    ASSERT_EQ(dos::WriteFile(handle, content.data(), content.size(), done), 0);
    ASSERT_EQ(dos::SetFileDateTime(handle, static_cast<uint16_t>(stamp >> 16),
                                   static_cast<uint16_t>(stamp & 0xFFFF)),
              0);
    ASSERT_EQ(dos::CloseFile(handle), 0);
    ASSERT_EQ(dos::SetAttributes(path.c_str(), attribute), 0) << path;
  }

  static void Directory(const std::string& path) { ASSERT_EQ(dos::MakeDirectory(path.c_str()), 0); }

  testing_support::TempDir drive_;
};

// The parts before and after the first dot are matched separately, and a missing dot counts as an
// empty extension: `*` fails on A.B because its own extension is empty, while `*.*` takes A. A `*`
// retries at each later place, so `*X` matches XAX only on its second try. The character after a
// `*` is searched for literally, so `*?X` does not match BOX.
TEST(MatchNameListTest, Patterns) {
  struct Case {
    const char* list;
    const char* name;
    // In directory mode a pattern ends at its backslash, so `S*\*.TXT` tests only `S*`, and a name
    // that starts with a dot matches only when it is spelled out.
    MatchMode mode;
    bool matches;
  } cases[] = {
      {"NOTE?.TXT", "NOTE.TXT", kFileMode, false},
      {"NOTE*.TXT", "NOTE.TXT", kFileMode, true},
      {"NOTE?.TXT", "NOTE1.TXT", kFileMode, true},
      {"*X", "BOX", kFileMode, true},
      {"*X", "XAX", kFileMode, true},
      {"*X", "BOX.C", kFileMode, false},
      {"*X.*", "BOX.C", kFileMode, true},
      {"*?X", "BOX", kFileMode, false},
      {"*", "README", kFileMode, true},
      {"*", "A.B", kFileMode, false},
      {"*.*", "A", kFileMode, true},
      {"A*.", "ABC", kFileMode, true},
      {"A*.", "ABC.D", kFileMode, false},
      {"*A*B", "XAYAB", kFileMode, true},
      {"*A*B", "XAYA", kFileMode, false},
      {"A**B.?", "AB.C", kFileMode, true},
      {"*.C,,*.H", "X.H", kFileMode, true},
      {",*.C", "X.C", kFileMode, true},
      {"*.C,*.H", "X.CH", kFileMode, false},
      {"", "X", kFileMode, false},
      {"*.*", ".", kFileMode, true},
      {"*.*", "..", kFileMode, true},
      {"*", ".", kDirectoryMode, false},
      {"*.*", "..", kDirectoryMode, false},
      {"..", "..", kDirectoryMode, true},
      {".", ".", kDirectoryMode, true},
      {"S*\\*.TXT", "SUB", kDirectoryMode, true},
      {"S*\\*.TXT", "S.X", kDirectoryMode, false},
      // No byte of a pattern stands for anything but itself and the wildcards.
      {"\x01", "A.TXT", kFileMode, false},
      {"\x01", "SUB", kDirectoryMode, false},
      {"\x01*", "SUB", kDirectoryMode, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchNameList(c.list, c.name, c.mode), c.matches) << c.list << " " << c.name;
}

TEST_F(WalkerTest, RecursionOrderAndHeadings) {
  File("C:\\B.TXT");
  File("C:\\A.TXT");
  File("C:\\C.DOC");
  File("C:\\SUB2\\X.TXT");
  File("C:\\SUB1\\Y.TXT");
  File("C:\\SUB1\\DEEP\\Z.TXT");
  Directory("C:\\SUB1\\EMPTY");

  // A directory's matches come before those of its subdirectories, both sorted by name whatever
  // the order of creation. B.TXT gets 1 because it follows A.TXT in the same directory.
  EXPECT_EQ(Walk("C:\\...*.TXT"), (Lines{"2 C:\\A.TXT", "1 C:\\B.TXT", "2 C:\\SUB1\\Y.TXT",
                                         "2 C:\\SUB1\\DEEP\\Z.TXT", "2 C:\\SUB2\\X.TXT"}));
  // Back in SUB1 the walk first enters EMPTY, so Y.TXT comes after a new directory.
  EXPECT_EQ(Walk("\\...*.txt", true), (Lines{"2 \\SUB1\\DEEP\\Z.TXT", "2 \\SUB1\\Y.TXT",
                                             "2 \\SUB2\\X.TXT", "1 \\A.TXT", "1 \\B.TXT"}));
  EXPECT_EQ(Walk("SUB1\\...\\*.*"), (Lines{"2 SUB1\\Y.TXT", "2 SUB1\\DEEP\\Z.TXT"}));
  // No directory component may follow `...`; Start refuses such a filespec before it reads a
  // directory.
  EXPECT_EQ(Walk("C:\\...\\SUB\\*.TXT"), (Lines{"-4"}));
  // A control byte is no marker of the walk's own: it matches only itself, here nothing.
  EXPECT_EQ(Walk("C:\\...\x01"), Lines{});
  EXPECT_EQ(Walk("C:\\\x01\\...*.TXT"), Lines{});
  EXPECT_EQ(Walk("C:\\SUB1\x01...*.TXT"), Lines{});
}

TEST_F(WalkerTest, WildcardAndLiteralDirectoryComponents) {
  File("C:\\ROOT.DOC");
  File("C:\\SUB1\\ONE.DOC");
  File("C:\\SUBX.EXT\\TWO.DOC");
  File("C:\\OTHER\\THREE.DOC");
  File("C:\\A1\\B\\FOUR.TXT");
  Directory("C:\\A2");
  File("C:\\A3\\B\\FIVE.TXT");
  File("C:\\A3\\C\\SIX.TXT");

  // `SUB*` has an empty extension and so passes over SUBX.EXT, which `SUB*.*` in the next filespec
  // reaches.
  EXPECT_EQ(Walk("SUB*\\*.DOC"), (Lines{"2 SUB1\\ONE.DOC"}));
  EXPECT_EQ(Walk("SUB*.*\\*.DOC"), (Lines{"2 SUB1\\ONE.DOC", "2 SUBX.EXT\\TWO.DOC"}));
  // A2 matches `A*` but holds no B; the missing directory ends that branch silently, and the walk
  // goes on with A3.
  EXPECT_EQ(Walk("C:\\A*\\B\\*.*"), (Lines{"2 C:\\A1\\B\\FOUR.TXT", "2 C:\\A3\\B\\FIVE.TXT"}));
  EXPECT_EQ(Walk("C:\\A?\\...*.TXT"),
            (Lines{"2 C:\\A1\\B\\FOUR.TXT", "2 C:\\A3\\B\\FIVE.TXT", "2 C:\\A3\\C\\SIX.TXT"}));
  EXPECT_EQ(Walk("C:\\A3\\C\\SIX.TXT"), (Lines{"2 C:\\A3\\C\\SIX.TXT"}));
  EXPECT_EQ(Walk("C:\\NOWHERE\\*.*"), Lines{});
  EXPECT_EQ(Walk("*.TXT"), Lines{});
  EXPECT_EQ(Walk("C:\\A2\\...*.TXT"), Lines{});
}

TEST_F(WalkerTest, SelectionCriteria) {
  File("C:\\PLAIN.C", 10, Stamp(1993, 1, 5));
  File("C:\\HIDDEN.C", 20, Stamp(1993, 1, 6), 0x22);
  File("C:\\READONLY.H", 30, Stamp(1993, 1, 7), 0x01);
  File("C:\\SYSTEM.H", 40, Stamp(1993, 1, 8), 0x24);
  File("C:\\OLD.BAK", 50, Stamp(1992, 12, 31, 23, 59));
  Directory("C:\\DIR.C");

  EXPECT_EQ(Walk("*.C,*.H"), (Lines{"2 HIDDEN.C", "1 PLAIN.C", "1 READONLY.H", "1 SYSTEM.H"}));
  // An entry is tested once against the whole list, so a pattern given twice does not deliver it
  // twice.
  EXPECT_EQ(Walk("*.C,*.C"), (Lines{"2 HIDDEN.C", "1 PLAIN.C"}));
  EXPECT_EQ(Walk("*.C", false, kOrderName, 0, 0x08), (Lines{"2 DIR.C", "1 HIDDEN.C", "1 PLAIN.C"}));
  // One of the required bits is enough: 0x22 & 0x03 leaves 0x02 for HIDDEN.C, and 0x01 & 0x03
  // leaves 0x01 for READONLY.H.
  EXPECT_EQ(Walk("*.*", false, kOrderName, 0x03), (Lines{"2 HIDDEN.C", "1 READONLY.H"}));
  EXPECT_EQ(Walk("*.*", false, kOrderName, 0, 0x1E),
            (Lines{"2 OLD.BAK", "1 PLAIN.C", "1 READONLY.H"}));

  // Both size limits are inclusive: the files of exactly 20 and 40 bytes stay, those of 10 and 50
  // go.
  selection.minimumSize = 20;
  selection.maximumSize = 40;
  EXPECT_EQ(Walk("*.*"), (Lines{"2 HIDDEN.C", "1 READONLY.H", "1 SYSTEM.H"}));
  selection = SelectionRecord{};
  // The time range is half open: HIDDEN.C, stamped exactly `since`, stays, and SYSTEM.H, stamped
  // exactly `before`, goes.
  selection.since = Stamp(1993, 1, 6);
  selection.before = Stamp(1993, 1, 8);
  EXPECT_EQ(Walk("*.*"), (Lines{"2 HIDDEN.C", "1 READONLY.H"}));
  selection = SelectionRecord{};
  std::strcpy(selection.excludeList, "*.BAK,P*.*");
  EXPECT_EQ(Walk("*.*"), (Lines{"2 HIDDEN.C", "1 READONLY.H", "1 SYSTEM.H"}));
}

TEST_F(WalkerTest, OrdersTiesByName) {
  // Three files share the size 10 and three share the stamp of 10:00, so these keys leave ties
  // that only the name can settle.
  File("C:\\D.TXT", 30, Stamp(1993, 1, 5, 10));
  File("C:\\A.TXT", 10, Stamp(1993, 1, 5, 11));
  File("C:\\C.BAK", 10, Stamp(1993, 1, 5, 10));
  File("C:\\B", 20, Stamp(1993, 1, 4, 23));
  File("C:\\E.BAK", 10, Stamp(1993, 1, 5, 10));

  EXPECT_EQ(Walk("*.*", false, kOrderName),
            (Lines{"2 A.TXT", "1 B", "1 C.BAK", "1 D.TXT", "1 E.BAK"}));
  EXPECT_EQ(Walk("*.*", false, kOrderExtension),
            (Lines{"2 B", "1 C.BAK", "1 E.BAK", "1 A.TXT", "1 D.TXT"}));
  EXPECT_EQ(Walk("*.*", false, kOrderDate),
            (Lines{"2 B", "1 C.BAK", "1 D.TXT", "1 E.BAK", "1 A.TXT"}));
  EXPECT_EQ(Walk("*.*", false, kOrderSize),
            (Lines{"2 A.TXT", "1 C.BAK", "1 E.BAK", "1 B", "1 D.TXT"}));
  EXPECT_EQ(Walk("*.*", false, static_cast<WalkOrder>(9)), Walk("*.*", false, kOrderName));

  // Order 0 is the reverse of the order in which DOS lists the directory.
  Lines dosOrder;
  dos::FindData data;
  for (int found = dos::FindFirst("C:\\*.*", 0xFF, data); found == 0; found = dos::FindNext(data))
    dosOrder.push_back(data.name);
  std::reverse(dosOrder.begin(), dosOrder.end());
  Lines expected;
  for (const std::string& name : dosOrder)
    expected.push_back((expected.empty() ? "2 " : "1 ") + name);
  EXPECT_EQ(Walk("*.*", false, kOrderNone), expected);
}

// The order of a directory's matches as one insertion after another defines it: each entry
// goes in front of the first listed entry that it does not sort after.
Lines InsertionOrder(const std::vector<dos::FindData>& found, int order) {
  // Builds one text per entry whose character order equals the requested order, with the name at
  // the end to settle ties.
  auto key = [order](const dos::FindData& e) {
    const char* dot = std::strchr(e.name, '.');
    std::string extension = dot ? dot + 1 : "";
    std::string number;
    // The null character keeps a short extension ahead of a longer one: extension C must sort
    // before CA whatever the names are, but joined directly, C with name Z gives "CZ", which comes
    // after "CAB".
    if (order == kOrderExtension) return extension + '\0' + e.name;
    // Adding 10^11 gives each 32-bit number 12 digits, so that comparing texts compares numbers: 9
    // and 10 become 100000000009 and 100000000010, where "9" alone would sort after "10".
    if (order == kOrderDate)
      number = std::to_string(100000000000ull + (uint64_t{e.date} << 16 | e.time));
    if (order == kOrderSize) number = std::to_string(100000000000ull + e.size);
    return number + e.name;
  };
  std::vector<const dos::FindData*> list;
  for (const dos::FindData& e : found) {
    auto at = list.begin();
    while (at != list.end() && key(e) > key(**at)) ++at;
    list.insert(at, &e);
  }
  Lines names;
  for (const dos::FindData* e : list) names.push_back(e->name);
  return names;
}

TEST_F(WalkerTest, ManyTiesComeOutAsOneInsertionAfterAnother) {
  // 7919 and 400 have no common factor, so the 400 numbers all differ but come out of order: 0,
  // 319, 238 and so on. The remainders leave just 3 extensions, 4 sizes and 6 stamps, which makes
  // long runs of ties.
  for (int i = 0; i < 400; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "C:\\BIG\\F%05d.%d", (i * 7919) % 400, i % 3);
    File(name, static_cast<size_t>(i % 4), Stamp(1993, 1, 1 + i % 2, i % 3));
  }
  std::vector<dos::FindData> found;
  dos::FindData data;
  for (int rc = dos::FindFirst("C:\\BIG\\*.*", 0x06, data); rc == 0; rc = dos::FindNext(data))
    found.push_back(data);
  ASSERT_EQ(found.size(), 400u);
  for (WalkOrder order : {kOrderName, kOrderExtension, kOrderDate, kOrderSize}) {
    Lines walked;
    for (const std::string& line : Walk("C:\\BIG\\*.*", false, order))
      walked.push_back(line.substr(line.rfind('\\') + 1));
    EXPECT_EQ(walked, InsertionOrder(found, order)) << order;
  }
}

TEST_F(WalkerTest, WhatAPathCannotHoldIsSkipped) {
  std::string host = "";
  std::string deep = "C:";
  for (int level = 0; level < 27; ++level) {
    host += "abcdefgh/";
    deep += "\\ABCDEFGH";
  }
  // Written from the host side, because `File` copies its path into a buffer of 256 characters. C:
  // and the 27 levels take 2 + 27 * 9 = 245 characters.
  drive_.WriteFile(host + "ok.txt", "");             // 252 characters: fits
  drive_.WriteFile(host + "toolong1.txt", "");       // 258
  drive_.WriteFile(host + "abcdefgh/lost.txt", "");  // the directory alone takes 255
  CaptureStderr();
  Lines delivered = Walk("C:\\...*.TXT");
  std::string errors = GetCapturedStderr();
  EXPECT_EQ(delivered, Lines{"2 " + deep + "\\OK.TXT"});
  // The file is reported while its directory is read, the subdirectory only when the walk tries to
  // enter it, hence this order. The subdirectory needs 246 + 8 + 1 = 255 characters, over the 252
  // that leave room for `*.*`.
  EXPECT_EQ(errors, "Path too long, skipped: " + deep + "\\TOOLONG1.TXT\n" +
                        "Path too long, skipped: " + deep + "\\ABCDEFGH\\\n");
}

/// The directories told to the visit ("> path") among the deliveries of a walk; the visit
/// answers false for the directory `stopAt`.
Lines WalkVisiting(const char* filespec, const std::string& stopAt = "") {
  FoundEntry entry;
  Lines lines;
  DirectoryVisit visit = [&lines, &stopAt](const char* directory) {
    lines.push_back(std::string("> ") + directory);
    return directory != stopAt;
  };
  SelectionRecord record = selection;
  record.excludedAttributes = 0x18;
  Walker walker;
  int result = walker.Start(filespec, record, {}, &entry, visit);
  for (; result > 0; result = walker.Next(&entry))
    lines.push_back(std::to_string(result) + " " + walker.EntryPath());
  EXPECT_EQ(walker.Next(&entry), 0);
  return lines;
}

// Every existing directory of a level that matches files is told, empty ones too, before its
// own deliveries; a false answer ends the walk there.
TEST_F(WalkerTest, TellsEachDirectoryItReadsForFiles) {
  File("C:\\A.TXT");
  File("C:\\SUB1\\Y.DOC");
  Directory("C:\\SUB1\\EMPTY");
  File("C:\\SUB2\\X.TXT");
  File("C:\\A1\\B\\FOUR.TXT");
  Directory("C:\\A2");
  Directory("C:\\A3");
  Directory("C:\\A3\\B");

  EXPECT_EQ(WalkVisiting("C:\\...*.TXT"),
            (Lines{"> C:\\", "2 C:\\A.TXT", "> C:\\A1\\", "> C:\\A1\\B\\", "2 C:\\A1\\B\\FOUR.TXT",
                   "> C:\\A2\\", "> C:\\A3\\", "> C:\\A3\\B\\", "> C:\\SUB1\\",
                   "> C:\\SUB1\\EMPTY\\", "> C:\\SUB2\\", "2 C:\\SUB2\\X.TXT"}));
  // Only the levels that match files, and only directories that exist (A2 has no B).
  EXPECT_EQ(WalkVisiting("C:\\A*\\B\\*.*"),
            (Lines{"> C:\\A1\\B\\", "2 C:\\A1\\B\\FOUR.TXT", "> C:\\A3\\B\\"}));
  // Matches already read are dropped when the visit answers false, so FOUR.TXT is missing although
  // its directory was told.
  EXPECT_EQ(WalkVisiting("C:\\...*.TXT", "C:\\A1\\B\\"),
            (Lines{"> C:\\", "2 C:\\A.TXT", "> C:\\A1\\", "> C:\\A1\\B\\"}));
  EXPECT_EQ(WalkVisiting("C:\\...*.TXT", "C:\\"), (Lines{"> C:\\"}));
}

TEST(WalkerImageTest, AnImageDriveWalksLikeAHostDrive) {
  testing_support::TestDrive drive(testing_support::DriveKind::kFat12);
  drive.SetLabel("TESSARY");
  drive.AddFile("B.TXT", "b");
  drive.AddFile("A.TXT", "a");
  drive.AddFile("SUB\\C.TXT", "c");
  drive.AddDirectory("SUB\\EMPTY");
  lib_testing::StartPlatformWith(drive.DrivesEntry(), "C:\\");
  selection = SelectionRecord{};
  // Only directories are excluded here, so the volume label is delivered among the root's entries;
  // SUB is not delivered but is still walked.
  EXPECT_EQ(Walk("C:\\...*.*", false, kOrderName, 0, 0x10),
            (Lines{"2 C:\\A.TXT", "1 C:\\B.TXT", "1 C:\\TESSARY", "2 C:\\SUB\\C.TXT"}));
  EXPECT_EQ(Walk("C:\\...*.*", true, kOrderName, 0, 0x18),
            (Lines{"2 C:\\SUB\\C.TXT", "1 C:\\A.TXT", "1 C:\\B.TXT"}));
}

/// As Walk, with whatever the walker reports on standard error as a line "! text" in its place.
Lines WalkReporting(Walker& walker, const char* filespec, bool childrenFirst) {
  FoundEntry entry;
  Lines lines;
  // Each Start or Next call is captured by itself, so a report lands just before the delivery that
  // the same call returned.
  auto takeReports = [&lines] {
    std::string text = GetCapturedStderr();
    if (!text.empty()) lines.push_back("! " + text);
  };
  SelectionRecord record = selection;
  record.excludedAttributes = 0x18;
  CaptureStderr();
  int result = walker.Start(filespec, record, {childrenFirst, kOrderName}, &entry);
  takeReports();
  while (result > 0) {
    lines.push_back(std::to_string(result) + " " + walker.EntryPath());
    CaptureStderr();
    result = walker.Next(&entry);
    takeReports();
  }
  return lines;
}

// C:\DOCS fills its first cluster with the dot entries, SUB and F01 .. F13; F14 and F15 lie in
// its second. Whatever the damage, the walk delivers what the chain really holds, reports the
// directory after its own matches, and goes on with the next one.
TEST(WalkerImageTest, ADamagedDirectoryIsReportedAfterWhatCouldBeRead) {
  testing_support::TestDrive drive(testing_support::DriveKind::kFat12);
  drive.AddFile("A.TXT", "a");
  drive.AddFile("DOCS\\SUB\\X.TXT", "x");
  Lines docs;
  for (int i = 1; i <= 15; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "DOCS\\F%02d.TXT", i);
    drive.AddFile(name, "");
    docs.push_back(std::string(i == 1 ? "2" : "1") + " C:\\" + name);
  }
  drive.AddFile("Z\\Y.TXT", "y");
  std::vector<uint32_t> clusters = drive.Clusters("DOCS");
  ASSERT_EQ(clusters.size(), 2u);
  // Each round starts again from these bytes, so one kind of damage does not carry over into the
  // next.
  std::string intact = testing_support::ReadHostFile(drive.HostPath());
  const std::string report = "! Error reading directory C:\\DOCS: General failure\n";
  const Lines firstCluster(docs.begin(), docs.begin() + 13);
  Walker walker;
  struct Damage {
    const char* what;
    uint32_t value;  // for the FAT entry of DOCS's first cluster
    Lines docs;      // what the walk delivers of DOCS
    bool subdirectory;
  };
  for (const Damage& damage : {Damage{"link to a free cluster", 2000, firstCluster, true},
                               Damage{"loop", clusters[0], firstCluster, true},
                               Damage{"first cluster free", 0, {}, false}}) {
    // The platform lets the image go before it is damaged anew (a process keeps one volume).
    lib_testing::StartPlatformWith("C=" + drive.Scratch().path().string());
    std::ofstream(drive.HostPath(), std::ios::binary | std::ios::trunc) << intact;
    drive.SetFatEntry(clusters[0], damage.value);
    lib_testing::StartPlatformWith(drive.DrivesEntry(), "C:\\");
    selection = SelectionRecord{};
    // DOCS's matches come first, then the report once they run out, and only then SUB, which is
    // found because its entry lies in the first cluster.
    Lines expected{"2 C:\\A.TXT"};
    expected.insert(expected.end(), damage.docs.begin(), damage.docs.end());
    expected.push_back(report);
    if (damage.subdirectory) expected.push_back("2 C:\\DOCS\\SUB\\X.TXT");
    expected.push_back("2 C:\\Z\\Y.TXT");
    EXPECT_EQ(WalkReporting(walker, "C:\\...*.TXT", false), expected) << damage.what;
    EXPECT_TRUE(walker.Failed());

    // Children first: the report still follows DOCS's own matches, after its subdirectory.
    expected.clear();
    // The error is set aside with DOCS while the walk is in SUB, and reported when DOCS's own
    // matches run out.
    if (damage.subdirectory) expected.push_back("2 C:\\DOCS\\SUB\\X.TXT");
    expected.insert(expected.end(), damage.docs.begin(), damage.docs.end());
    if (expected.size() > 1) expected[1][0] = '1';  // F01 follows SUB's file in no new directory
    expected.push_back(report);
    expected.insert(expected.end(), {"2 C:\\Z\\Y.TXT", "1 C:\\A.TXT"});
    EXPECT_EQ(WalkReporting(walker, "C:\\...*.TXT", true), expected) << damage.what;
  }
  // Start begins with a fresh state, so the earlier failure is forgotten; DOCS is still damaged,
  // but this filespec never reads it.
  EXPECT_EQ(WalkReporting(walker, "C:\\Z\\*.*", false), Lines{"2 C:\\Z\\Y.TXT"});
  EXPECT_FALSE(walker.Failed());
}

}  // namespace
