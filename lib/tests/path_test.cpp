/*
 * Checks the path functions in two groups. FullPath, IsDirectory, MakePath and FileExists run on
 * PathTest's two temporary drives, since their answers depend on the current directory or on what
 * is on disk. NamePart, WildPart, MapDestinationName and SplitDestination work on the text alone,
 * so their tests start no platform.
 */
#include "lib/path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/tests/lib_fixture.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "platform/services/dos_error.h"
#include "testing/program_run.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

class PathTest : public testing::Test {
 protected:
  // The current directory is C:\WORK, not the root, so that a relative path and a rooted one give
  // different results. Drive D has no current directory set and resolves from its root.
  void SetUp() override {
    c_.MakeDir("WORK/SUB");
    c_.WriteFile("WORK/FILE.TXT", "x");
    d_.MakeDir("A/B");
    lib_testing::StartPlatformWith("C=" + c_.path().string() + ";D=" + d_.path().string(),
                                   "C:\\WORK");
  }

  static std::string Full(const char* path) {
    char output[256] = {};
    EXPECT_TRUE(FullPath(path, output)) << path;
    return output;
  }

  testing_support::TempDir c_;
  testing_support::TempDir d_;
};

TEST_F(PathTest, FullPath) {
  // A path that ends in `.` or `..` keeps a closing backslash, and `..` stops at the root. The
  // current directory of the unmapped drive Q is written as `++`, which a following `..` removes:
  // "Q:..\x" gives "Q:\X". Two letters before the colon are not a drive with a current directory,
  // so nothing is put between "XY:" and "FOO".
  struct Case {
    const char* path;
    const char* full;
  } cases[] = {
      {"notes.txt", "C:\\WORK\\NOTES.TXT"},
      {"..\\x", "C:\\X"},
      {"D:\\A\\B\\..", "D:\\A\\"},
      {"sub\\...\\*.c", "C:\\WORK\\SUB\\...*.C"},
      {"DIR...*.TXT", "C:\\WORK\\DIR\\...*.TXT"},
      {"", "C:\\WORK\\"},
      {"C:", "C:\\WORK\\"},
      {"c:sub", "C:\\WORK\\SUB"},
      {"D:x", "D:\\X"},
      {"\\", "C:\\"},
      {"\\\\a\\\\\\b", "C:\\A\\B"},
      {".\\a\\.\\b", "C:\\WORK\\A\\B"},
      {"a\\.", "C:\\WORK\\A\\"},
      {"..\\..\\..\\x", "C:\\X"},
      {"\\..", "C:\\"},
      {"Q:x", "Q:\\++\\X"},
      {"Q:..\\x", "Q:\\X"},
      {"xy:foo", "XY:\\FOO"},
  };
  for (const Case& c : cases) EXPECT_EQ(Full(c.path), c.full) << c.path;
}

TEST_F(PathTest, FullPathThatWouldNotFitIsRefused) {
  // The prefix "C:\WORK\" adds 8 characters to the 250, and 258 do not fit in 256 bytes. The
  // output must keep its old content, so a caller never sees half a path.
  std::string path(250, 'A');
  char output[256] = "before";
  CaptureStderr();
  EXPECT_FALSE(FullPath(path.c_str(), output));
  EXPECT_STREQ(output, "before");
  EXPECT_EQ(GetCapturedStderr(), "Path too long: C:\\WORK\\" + path + "\n");
}

TEST(NamePartTest, WhereTheNameBegins) {
  // The name begins after the last backslash, colon or "...". The wild part begins at the first
  // component that holds `*` or `?`, or at the last component if none does. In "\...\*.BAK" the
  // "..." is a component of its own without a wildcard, so the wild part is just "*.BAK".
  struct Case {
    const char* path;
    const char* name;
    const char* wild;
  } cases[] = {
      {"C:\\WORK\\NOTES.TXT", "NOTES.TXT", "NOTES.TXT"},
      {"C:\\WORK\\SUB\\...*.C", "*.C", "...*.C"},
      {"DIR...*.TXT", "*.TXT", "DIR...*.TXT"},
      {"\\...\\*.BAK", "*.BAK", "*.BAK"},
      {"C:\\DOCS\\...README.TXT", "README.TXT", "...README.TXT"},
      {"C:NAME", "NAME", "NAME"},
      {"NAME", "NAME", "NAME"},
      {"C:\\A\\", "", ""},
      {"C:\\A*\\B\\*.TXT", "*.TXT", "A*\\B\\*.TXT"},
      {"C:X?.TXT", "X?.TXT", "X?.TXT"},
      {"A?\\B", "B", "A?\\B"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(NamePart(c.path), c.name) << c.path;
    EXPECT_STREQ(WildPart(c.path), c.wild) << c.path;
  }
}

TEST(MapDestinationNameTest, PositionByPosition) {
  // With "?X*.*" and "ABC.TXT", `?` keeps A, X replaces B and `*` copies the rest, giving
  // "AXC.TXT". Pattern characters after a `*` are dropped, a `?` beyond the end of the source adds
  // nothing, and the dot is written even without an extension.
  struct Case {
    const char* pattern;
    const char* source;
    const char* result;
  } cases[] = {
      {"*.BAK", "LETTER.DOC", "LETTER.BAK"},
      {"?X*.*", "ABC.TXT", "AXC.TXT"},
      {"*", "README", "README."},
      {"NEW.*", "OLD.TXT", "NEW.TXT"},
      {"*.*", "README", "README."},
      {"*1.*", "LONGNAME.TXT", "LONGNAME.TXT"},
      {"X?Z.*", "A", "XZ."},
      {"??.?", "ABCD.EFG", "AB.E"},
      {"ABCDEFGHIJ.TXTX", "X.Y", "ABCDEFGH.TXT"},
      {"*.?", "A.TXT", "A.T"},
  };
  for (const Case& c : cases) {
    // Room for 8 characters, the dot, 3 more and the terminator; longer patterns are cut to that.
    char output[13] = {};
    MapDestinationName(c.pattern, c.source, output);
    EXPECT_STREQ(output, c.result) << c.pattern << " " << c.source;
  }
}

TEST(SplitDestinationTest, DirectoryAndNamePattern) {
  struct Case {
    const char* spec;
    const char* directory;
    const char* pattern;
  } cases[] = {
      {"C:\\BACKUP\\", "C:\\BACKUP\\", "*.*"},
      {"C:\\BACKUP\\*.BAK", "C:\\BACKUP\\", "*.BAK"},
      {"C:\\BACKUP\\.OLD", "C:\\BACKUP\\", "*.OLD"},
      {"C:\\ALL.TXT", "C:\\", "ALL.TXT"},
      {"C:", "C:", "*.*"},
      {"A:NEW?.*", "A:", "NEW?.*"},
      {"NAME", "", "NAME"},
  };
  for (const Case& c : cases) {
    DestinationSplit split = SplitDestination(c.spec);
    EXPECT_EQ(split.directory, c.directory) << c.spec;
    EXPECT_EQ(split.namePattern, c.pattern) << c.spec;
  }
}

TEST_F(PathTest, IsDirectory) {
  // "S?B" is false although SUB would match, as wildcards are not expanded. "C:\NOWHERE\.." is
  // true because `..` is resolved in the text before the disk is looked at.
  struct Case {
    const char* path;
    bool directory;
  } cases[] = {
      {"C:", true},         {"C:\\", true},
      {"", true},           {"..", true},
      {"SUB\\..", true},    {"SUB", true},
      {"sub\\", true},      {"C:\\WORK", true},
      {"D:\\A\\B\\", true}, {"FILE.TXT", false},
      {"NOWHERE", false},   {"C:\\WORK\\*.*", false},
      {"S?B", false},       {"C:\\NOWHERE\\..", true},
  };
  for (const Case& c : cases) {
    char buffer[256] = {};
    std::strcpy(buffer, c.path);
    EXPECT_EQ(IsDirectory(buffer), c.directory) << c.path;
    // The function takes a writable path but must hand it back unchanged.
    EXPECT_STREQ(buffer, c.path);
  }
}

TEST_F(PathTest, MakePathCreatesEachMissingLevel) {
  char deep[256] = "C:\\NEW\\DEEP\\ER";
  EXPECT_EQ(MakePath(deep), 0);
  EXPECT_STREQ(deep, "C:\\NEW\\DEEP\\ER");
  char check[256] = "C:\\NEW\\DEEP\\ER";
  EXPECT_TRUE(IsDirectory(check));
  // A path that already exists, here with a closing backslash, counts as success.
  char again[256] = "C:\\NEW\\DEEP\\ER\\";
  EXPECT_EQ(MakePath(again), 0);
  char relative[256] = "SUB\\X\\";
  EXPECT_EQ(MakePath(relative), 0);
  char made[256] = "C:\\WORK\\SUB\\X";
  EXPECT_TRUE(IsDirectory(made));
  char empty[256] = "";
  EXPECT_EQ(MakePath(empty), 0);

  // A file stands where a directory is needed, so the call fails and leaves the DOS error set for
  // the caller.
  char throughFile[256] = "C:\\WORK\\FILE.TXT\\SUB";
  EXPECT_EQ(MakePath(throughFile), -1);
  EXPECT_NE(dos::DosError(), 0);
}

TEST_F(PathTest, FileExistsSeesHiddenAndSystemFiles) {
  ASSERT_EQ(dos::SetAttributes("C:\\WORK\\FILE.TXT", dos::kAttrHidden | dos::kAttrSystem), 0);
  EXPECT_EQ(FileExists("C:\\WORK\\FILE.TXT"), 1);
  EXPECT_EQ(FileExists("FILE.TXT"), 1);
  EXPECT_EQ(FileExists("NOFILE.TXT"), 0);
  // A directory does not count as an existing file.
  EXPECT_EQ(FileExists("C:\\WORK\\SUB"), 0);
}

}  // namespace
