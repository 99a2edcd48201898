// Where the drives come from: the drive file, TESSARY_DRIVES before it, the default drive.

#include "platform/services/drive_config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/services/dos.h"
#include "platform/services/drive_file.h"
#include "platform/services/tests/platform_fixture.h"
#include "testing/expect_run.h"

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
  unsetenv("TESSARY_DRIVES");
  unsetenv("XDG_CONFIG_HOME");
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", (t + "/home").c_str(), 1);
  dos::DriveFiles files = dos::DriveFilesFromEnvironment();
  EXPECT_EQ(files.user, user);
  EXPECT_EQ(files.system, "/etc/tessary/drives");
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(dos::DriveFilesFromEnvironment().user, user);
  setenv("XDG_CONFIG_HOME", (t + "/config").c_str(), 1);
  EXPECT_EQ(dos::DriveFilesFromEnvironment().user, t + "/config/tessary/drives");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", home.c_str(), 1);

  std::vector<dos::DriveEntry> entries;
  std::string problem;
  dos::PlatformSettings settings;
  settings.driveFiles = files;
  settings.driveFiles.system = system;
  ASSERT_TRUE(dos::ReadDriveEntries(settings, entries, problem)) << problem;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].letter, 'U' - 'A');
  EXPECT_EQ(entries[0].source, user + ":1");
  settings.driveFiles.user = t + "/none";
  ASSERT_TRUE(dos::ReadDriveEntries(settings, entries, problem)) << problem;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, "/s");
  settings.driveFiles.system = t + "/none";
  ASSERT_TRUE(dos::ReadDriveEntries(settings, entries, problem)) << problem;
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

// A drive file that cannot be read as one stops the program with a message naming it: were it
// taken as no drive file, C: would be the working directory and the delete below would work on
// the wrong tree.
TEST(DriveFile, WhatIsNoDriveFileIsRefusedByName) {
  testing_support::TempDir dir;
  std::string t = dir.path().string();
  std::string f = t + "/config/tessary/drives";
  dir.WriteFile("work/a.bak", "x");
  dir.WriteFile("plain", "x");
  dir.MakeDir("tree");
  auto put = [&](const std::string& text) { dir.WriteFile("config/tessary/drives", text); };
  auto link = [&](const std::string& target) {
    std::filesystem::create_directories(t + "/config/tessary");
    std::filesystem::create_symlink(target, f);
  };
  std::string big(dos::kMaxDriveFileBytes + 1, '#');
  big[big.size() / 2] = '\n';
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string err;
  } cases[] = {
      {"directory", [&] { dir.MakeDir("config/tessary/drives"); },
       f + ": is a directory, not a drive file\n"},
      {"FIFO",
       [&] {
         dir.MakeDir("config/tessary");
         ASSERT_EQ(mkfifo(f.c_str(), 0600), 0);
       },
       f + ": is a FIFO, not a drive file\n"},
      {"character device", [&] { link("/dev/zero"); },
       f + ": is a character device, not a drive file\n"},
      {"a file where a directory should be", [&] { link(t + "/plain/drives"); },
       f + ": cannot be reached: Not a directory\n"},
      {"a loop of links", [&] { link(f); },
       f + ": cannot be reached: Too many levels of symbolic links\n"},
      {"a link to nothing", [&] { link(t + "/gone"); },
       f + ": cannot be reached: a symbolic link whose target does not exist\n"},
      {"too large", [&] { put(big); }, f + ": is larger than 1 MiB, not a drive file\n"},
      {"line too long", [&] { put("# drives\nC=" + std::string(4095, 'x') + "\n"); },
       f + ":2: line longer than 4096 bytes\n"},
      {"NUL", [&] { put("# NUL \x01 in a comment is fine\nC=" + t + std::string("/a\0b", 4)); },
       f + ":2: entry \"C=" + t + "/a\\x00b\" holds a control character\n"},
      {"escape", [&] { put("C=" + t + "/tree,\x1b[2Jupper\n"); },
       f + ":1: entry \"C=" + t + "/tree,\\x1B[2Jupper\" holds a control character\n"},
      {"no HOME for ~", [&] { put("C=~/tree\n"); },
       f + ":1: entry \"C=~/tree\": ~ stands for the home directory, but HOME is not set\n"},
  };
  char saved[4096];
  ASSERT_TRUE(getcwd(saved, sizeof saved));
  ASSERT_EQ(chdir((t + "/work").c_str()), 0);
  for (const Case& c : cases) {
    std::filesystem::remove_all(t + "/config");
    c.make();
    testing_support::RunResult run = testing_support::RunProgram(
        testing_support::ProgramPath("zapf"), {"\\...*.BAK", "/NOCONFIRM"},
        {{"XDG_CONFIG_HOME", t + "/config"}, {"HOME", ""}});
    SCOPED_TRACE(c.what);
    testing_support::ExpectRun(run, "", c.err, 4);
  }
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_TRUE(std::filesystem::exists(t + "/work/a.bak"));

  // The same rule for the variable, where a line end cannot end an entry.
  testing_support::RunResult run =
      testing_support::RunProgram(testing_support::ProgramPath("flago"), {"+R", "X.TXT"},
                                  {{"TESSARY_DRIVES", "C=" + t + "\n;D=" + t}});
  testing_support::ExpectRun(
      run, "", "TESSARY_DRIVES: entry \"C=" + t + "\\x0A\" holds a control character\n", 4);
}

// A byte-order mark before the first entry and `~/` for the home directory: the drive file
// works as written.
TEST(DriveFile, ByteOrderMarkAndHomeDirectory) {
  testing_support::TempDir dir;
  std::string t = dir.path().string();
  dir.WriteFile("home/tree/a.bak", "x");
  dir.WriteFile("home/b.bak", "x");
  for (const std::string& home : {t + "/home", t + "/home/"}) {
    dir.WriteFile("home/tree/a.bak", "x");
    dir.WriteFile("config/tessary/drives", "\xEF\xBB\xBF C=~/tree\r\nD=\"~\",upper\n");
    testing_support::RunResult run = testing_support::RunProgram(
        testing_support::ProgramPath("zapf"), {"C:\\*.BAK", "/NOCONFIRM", "/NOLIST"},
        {{"XDG_CONFIG_HOME", t + "/config"}, {"HOME", home}});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(t + "/home/tree/a.bak")) << home;
  }
  testing_support::RunResult listed =
      testing_support::RunProgram(testing_support::ProgramPath("lista"), {"D:\\*.BAK"},
                                  {{"XDG_CONFIG_HOME", t + "/config"}, {"HOME", t + "/home"}});
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_NE(listed.out.find("B.BAK"), std::string::npos) << listed.out;

  dir.WriteFile("config/tessary/drives", "C=~/tree\n");
  testing_support::RunResult relative =
      testing_support::RunProgram(testing_support::ProgramPath("flago"), {"C:\\*.*"},
                                  {{"XDG_CONFIG_HOME", t + "/config"}, {"HOME", "home"}});
  testing_support::ExpectRun(relative, "",
                             t + "/config/tessary/drives:1: entry \"C=~/tree\": ~ stands for the " +
                                 "home directory, but HOME is not an absolute path\n",
                             4);
}

// A drive path that exists but cannot be reached is not called missing.
TEST(DriveFile, ADrivePathThatCannotBeReachedSaysWhy) {
  testing_support::TempDir dir;
  std::string t = dir.path().string();
  dir.WriteFile("plain", "x");
  testing_support::RunResult run =
      testing_support::RunProgram(testing_support::ProgramPath("flago"), {"+R", "C:\\*.*"},
                                  {{"TESSARY_DRIVES", "C=" + t + "/plain/tree"}});
  testing_support::ExpectRun(run, "",
                             "Drive C: not ready: " + t +
                                 "/plain/tree cannot be reached: Not a directory (TESSARY_DRIVES)\n"
                                 "FLAGO: Drive not ready: C:\\\n",
                             1);
}

}  // namespace
}  // namespace platform_test
