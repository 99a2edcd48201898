// Where the drives come from: the drive file, TESSARY_DRIVES before it, the default drive.

#include "platform/services/drive_config.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/services/dos.h"
#include "platform/services/tests/platform_fixture.h"

namespace platform_test {
namespace {

// A temporary XDG_CONFIG_HOME and the drive file in it.
struct ConfigHome {
  // Holds the drive file as well as the host directories that the drives in it name, so one test's
  // files stay together.
  testing_support::TempDir dir;
  std::string Home() const { return (dir.path() / "config").string(); }
  std::string File() const { return Home() + "/tessary/drives"; }
  /// Settings that read the drive file (and no system file).
  dos::PlatformSettings Settings() const {
    // Sets just the user file; `drives` stays unset, because a set value would be used in place of
    // the file.
    dos::PlatformSettings settings;
    settings.driveFiles.user = File();
    return settings;
  }
  void Write(const std::string& text) const { dir.WriteFile("config/tessary/drives", text); }
};

// Joins the found names with blanks. The first nonzero result ends the loop, so a drive that fails
// and a drive with no match both give an empty string.
std::string Names(const char* pattern) {
  std::string names;
  dos::FindData data;
  for (int r = dos::FindFirst(pattern, 0, data); r == 0; r = dos::FindNext(data))
    names += (names.empty() ? "" : " ") + std::string(data.name);
  return names;
}

TEST(DriveFile, CommentsBlanksAndQuotedPaths) {
  ConfigHome config;
  std::string t = config.dir.path().string();
  for (const char* dir : {"My Files", "a,b;c", "e", "f", "say \"hi\" #1"})
    config.dir.WriteFile(std::string(dir) + "/IN.TXT", "x");
  // The text mixes the forms an entry may take. C: has leading blanks, an unquoted blank inside
  // its path and a comment after it; D: needs quotes because its path holds the separators `,` and
  // `;`; E: and F: share a line. In G: a doubled quote stands for one quote, the `#` inside quotes
  // starts no comment, and the line ends in CR LF.
  config.Write("# the test's drives\n\n  C=" + t + "/My Files   # the main tree\n" + "D=\"" + t +
               "/a,b;c\" , UPPER\n" + "E=" + t + "/e; F=" + t + "/f\n" + "G=\"" + t +
               "/say \"\"hi\"\" #1\"\r\n");
  ASSERT_EQ(Configure(config.Settings()), 0);
  // Each directory holds one IN.TXT, so a path cut short at a blank, comma, semicolon or `#` would
  // not give this name.
  for (const char* pattern : {"C:\\*.*", "D:\\*.*", "E:\\*.*", "F:\\*.*", "G:\\*.*"})
    EXPECT_EQ(Names(pattern), "IN.TXT") << pattern;
  // Drives count from A: as 0, so 2 is C:, the first entry of the file.
  EXPECT_EQ(dos::GetCurrentDrive(), 2);
  dos::Handle handle;
  // D: carries the option UPPER, written in upper case and after blanks; the new file is then
  // looked for on the host under its upper-case name.
  ASSERT_EQ(dos::CreateFile("D:\\NEW.TXT", 0, handle), 0);
  ASSERT_EQ(dos::CloseFile(handle), 0);
  EXPECT_TRUE(std::filesystem::exists(t + "/a,b;c/NEW.TXT"));
}

TEST(DriveFile, TheVariableComesFirstAndMessagesNameTheSource) {
  ConfigHome config;
  std::string t = config.dir.path().string();
  config.dir.MakeDir("a");
  config.dir.WriteFile("X.TXT", "x");
  std::string f = config.File();
  // An empty `drives` means that the variable is not set and the file is read. A set one replaces
  // the file, even when it names no drive, as " ; " does.
  struct Case {
    std::string file;
    std::optional<std::string> drives;
    std::string message;
  } cases[] = {
      {"# drives\nC=" + t + "/a\n\nD=" + t + "/a,fast\n",
       {},
       f + ":4: entry \"D=" + t + "/a,fast\": unknown option \"fast\" " +
           "(known: remote, netware, dosrename, upper, sync, partition=N, offset=BYTES)\n"},
      {"C=" + t + "/a\n c=" + t + "/a \n",
       {},
       f + ":2: entry \"c=" + t + "/a\": drive C: is given twice\n"},
      {"C=\"" + t + "/a\n",
       {},
       f + ":1: entry \"C=\"" + t + "/a\" has a double quote that is not closed\n"},
      {"C=\n", {}, f + ":1: entry \"C=\": no path\n"},
      {"C=" + t + "/a,fast\n", "Q",
       "TESSARY_DRIVES (used instead of " + f + "): entry \"Q\" is not of the form " +
           "X=PATH[,OPTION...]\n"},
      {"", " ; ", "TESSARY_DRIVES (used instead of " + f + "): \" ; \" names no drive\n"},
  };
  for (const Case& c : cases) {
    // Write replaces the text of the last case. Comment lines and blank lines count towards the
    // line number in the message: the first case has its bad entry after a comment, C: and a blank
    // line, hence ":4:".
    config.Write(c.file);
    dos::PlatformSettings settings = config.Settings();
    settings.drives = c.drives;
    std::string message;
    // A bad setting gives the result 4, and the message is compared whole, with its source and its
    // final newline.
    EXPECT_EQ(Configure(settings, &message), 4) << c.file;
    EXPECT_EQ(message, c.message);
  }
  // The variable's drives, though the file is bad.
  config.Write("C=" + t + "/a,fast\n");
  dos::PlatformSettings settings = config.Settings();
  // The root of X: also holds the directories `a` and `config`; the search with mask 0 leaves them
  // out, so X.TXT stands alone below.
  settings.drives = "X=" + t;
  ASSERT_EQ(Configure(settings), 0);
  EXPECT_EQ(Names("X:\\*.*"), "X.TXT");
  EXPECT_EQ(dos::GetCurrentDrive(), 23);
}

TEST(DriveFile, UserFileThenSystemFile) {
  testing_support::TempDir dir;
  std::string t = dir.path().string();
  std::string user = dir.WriteFile("home/.config/tessary/drives", "U=/u\n").string();
  std::string system = dir.WriteFile("etc/drives", "S=/s\n").string();
  // Both variables would change what DriveFilesFromEnvironment returns, so the test begins without
  // them.
  unsetenv("TESSARY_DRIVES");
  unsetenv("XDG_CONFIG_HOME");
  // The environment belongs to the whole test process, so HOME is kept here. The checks up to its
  // return are EXPECTs, which do not leave the test early.
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", (t + "/home").c_str(), 1);
  dos::DriveFiles files = dos::DriveFilesFromEnvironment();
  EXPECT_EQ(files.user, user);
  EXPECT_EQ(files.system, "/etc/tessary/drives");
  // A relative XDG_CONFIG_HOME is passed over, and the path falls back to .config below HOME.
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(dos::DriveFilesFromEnvironment().user, user);
  setenv("XDG_CONFIG_HOME", (t + "/config").c_str(), 1);
  EXPECT_EQ(dos::DriveFilesFromEnvironment().user, t + "/config/tessary/drives");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", home.c_str(), 1);

  std::vector<dos::DriveEntry> entries;
  std::string problem;
  // A file of the test stands in for the one in /etc, so the result does not depend on the
  // machine.
  files.system = system;
  ASSERT_TRUE(dos::ReadDriveEntries(std::nullopt, files, entries, problem)) << problem;
  // The two files are not merged: once the user file is there, S: of the system file does not
  // appear.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].letter, 'U' - 'A');
  EXPECT_EQ(entries[0].source, user + ":1");
  // A user file that does not exist is no error; the system file is read next. The count of 1
  // below also shows that `entries` is replaced, as U: was still in it.
  files.user = t + "/none";
  ASSERT_TRUE(dos::ReadDriveEntries(std::nullopt, files, entries, problem)) << problem;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, "/s");
  // With neither file the call still succeeds and gives no entries, which leaves room for the
  // default drive.
  files.system = t + "/none";
  ASSERT_TRUE(dos::ReadDriveEntries(std::nullopt, files, entries, problem)) << problem;
  EXPECT_TRUE(entries.empty());
}

// With nothing configured, C: is the directory the program starts in, and nothing above it
// is reached.
TEST(DriveFile, NothingConfiguredMakesTheWorkingDirectoryC) {
  testing_support::TempDir dir;
  dir.WriteFile("outside.bak", "x");
  dir.WriteFile("tree/a.bak", "x");
  dir.WriteFile("tree/sub/b.bak", "x");
  dir.MakeDir("config");
  char saved[4096];
  ASSERT_TRUE(getcwd(saved, sizeof saved));
  // The child process inherits the working directory, which is how `tree` becomes its C:.
  ASSERT_EQ(chdir((dir.path() / "tree").c_str()), 0);
  testing_support::RunResult run = testing_support::RunProgram(
      testing_support::ProgramPath("zapf"), {"..\\...*.BAK", "/NOCONFIRM", "/NOLIST"},
      {{"XDG_CONFIG_HOME", (dir.path() / "config").string()}});
  // Put back before the results are judged, since the working directory is shared by the tests
  // that run later in this process.
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_EQ(run.code, 0) << run.err;
  // This file lies one level above `tree`, where the `..` of the pattern would lead if C: did not
  // end at its root.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "outside.bak"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "tree/a.bak"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "tree/sub/b.bak"));
}

}  // namespace
}  // namespace platform_test
