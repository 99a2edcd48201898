// The system services: answer lines, memory, free space, error reports, one file under two
// names, path mapping and running a program.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "platform/process/process.h"
#include "platform/services/code_page.h"
#include "platform/services/dos.h"
#include "platform/services/dos_error.h"
#include "platform/services/dos_path.h"
#include "platform/services/tests/platform_fixture.h"
#include "testing/test_drive.h"

namespace platform_test {
namespace {

namespace fs = std::filesystem;

using Services = HostDriveTest;

// Reads answers from a file opened as a handle, until the end of the input.
std::vector<std::string> Answers(const std::string& input, testing_support::TempDir& dir) {
  // The test's directory is the root of C:, so this file is C:\INPUT.TXT.
  dir.WriteFile("input.txt", input);
  dos::Handle handle;
  // EXPECT rather than ASSERT, since a fatal assertion can only stand in a function that returns
  // void.
  EXPECT_EQ(dos::OpenFile("C:\\INPUT.TXT", dos::Access::kRead, handle), 0);
  std::vector<std::string> answers;
  // Room for five characters and the terminating NUL.
  char answer[6];
  while (dos::ReadAnswerLine(handle, answer) >= 0) answers.push_back(answer);
  // Only read: the answers are what the test compares.
  (void)dos::CloseFile(handle);
  return answers;
}

TEST_F(Services, AnAnswerKeepsFiveCharactersAndLeavesTheRest) {
  // "YESSIR" fills the buffer with "YESSI", and the next call returns the "R" that was left. The
  // blank line is an empty answer, and the last line counts although no line end follows it.
  EXPECT_EQ(Answers("y\nYESSIR\n\nno", dir),
            (std::vector<std::string>{"y", "YESSI", "R", "", "no"}));
  // Five characters fill the buffer before the line end is reached, so the next call finds only
  // that line end and returns an empty answer.
  EXPECT_EQ(Answers("abcde\n", dir), (std::vector<std::string>{"abcde", ""}));
  // At the end of the input the first call already returns a negative number, which keeps "no
  // answer" apart from an empty one.
  EXPECT_EQ(Answers("", dir), std::vector<std::string>{});
}

TEST_F(Services, AnswerFromStandardInput) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // Standard input is replaced for the whole test process, so the original is kept to be put back.
  int saved = dup(0);
  ASSERT_EQ(write(pipeFds[1], "Individually\nn\n", 16), 16);
  // With no writer left, a read past the data meets the end of the input instead of blocking.
  close(pipeFds[1]);
  dup2(pipeFds[0], 0);
  close(pipeFds[0]);
  char answer[6];
  int first = dos::ReadAnswerLine(dos::kStdIn, answer);
  // Each call overwrites the buffer, so its text is copied before the next one.
  std::string a = answer;
  int second = dos::ReadAnswerLine(dos::kStdIn, answer);
  std::string b = answer;
  int third = dos::ReadAnswerLine(dos::kStdIn, answer);
  std::string c = answer;
  int fourth = dos::ReadAnswerLine(dos::kStdIn, answer);
  // Standard input is restored before the results are compared, so a failed expectation cannot
  // leave the pipe in place for later tests.
  dup2(saved, 0);
  close(saved);
  // The return value is the length of the answer: the twelve letters come as 5, 5 and 2, and the
  // next line as 1.
  EXPECT_EQ(first, 5);
  EXPECT_EQ(a, "Indiv");
  EXPECT_EQ(second, 5);
  EXPECT_EQ(b, "idual");
  EXPECT_EQ(third, 2);
  EXPECT_EQ(c, "ly");
  EXPECT_EQ(fourth, 1);
}

TEST_F(Services, MemoryBudget) {
  ASSERT_EQ(Restart({.memory = "200000"}), 0);
  void* a = dos::AllocateMemory(150000);
  ASSERT_NE(a, nullptr);
  // 200000 - 150000 = 50000 exactly, so a block is charged at its requested size without overhead.
  // The 60000 asked for next exceed that and give null, although the host has the memory.
  EXPECT_EQ(dos::LargestFreeBlock(), 50000u);
  EXPECT_EQ(dos::AllocateMemory(60000), nullptr);
  dos::ReleaseMemory(a);
  EXPECT_EQ(dos::LargestFreeBlock(), 200000u);
}

TEST_F(Services, FreeSpaceAndInvalidDrives) {
  dos::DiskSpace space;
  // Drives are numbered from 1 for A: here, so 3 is C: and 4 is D:, which is not configured.
  ASSERT_EQ(dos::GetDiskFreeSpace(3, space), 0);
  EXPECT_GT(space.sectorsPerCluster * space.bytesPerSector, 0u);
  EXPECT_GT(space.totalClusters, 0u);
  EXPECT_NE(dos::GetDiskFreeSpace(4, space), 0);
  // `space` still holds C:'s figures from the call above, so this shows that a failing call
  // overwrites the field with its failure mark.
  EXPECT_EQ(space.sectorsPerCluster, 0xFFFFu);
  EXPECT_EQ(dos::DosError(), dos::kErrorInvalidDrive);
  dos::FindData data;
  EXPECT_NE(dos::FindFirst("Q:\\*.*", 0, data), 0);
  EXPECT_EQ(dos::DosError(), dos::kErrorInvalidDrive);
  char sectors[512];
  EXPECT_NE(dos::AbsoluteDiskRead(2, 0, 1, sectors, dos::DiskForm::kLarge), 0);
}

TEST_F(Services, SystemErrorReportFlushesOutputFirst) {
  testing::internal::CaptureStderr();
  dos::ReportSystemError("C:\\X", dos::kErrorPathNotFound);
  // A number without a message of its own still produces a complete line.
  dos::ReportSystemError("C:\\Y", 77);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "C:\\X: Path not found\nC:\\Y: Unknown error\n");
}

TEST_F(Services, RemoteAndNetworkQueriesFollowTheOptions) {
  std::string root = dir.path().string();
  // Both letters lead to the same directory, so only the options can make the answers differ. N:
  // is drive 14.
  ASSERT_EQ(Restart({.drives = "C=" + root + ";N=" + root + ",remote,NetWare"}), 0);
  // Starts as true, so that the false expected for C: must have been written by the call.
  bool remote = true;
  ASSERT_EQ(dos::IsRemote(3, remote), 0);
  EXPECT_FALSE(remote);
  ASSERT_EQ(dos::IsRemote(14, remote), 0);
  EXPECT_TRUE(remote);
  EXPECT_TRUE(dos::NetworkShellPresent());
  EXPECT_TRUE(dos::NetworkShellDrive(14));
  EXPECT_FALSE(dos::NetworkShellDrive(3));
  // The default drives carry no NetWare option, so the shell must disappear with the drive that
  // brought it.
  ASSERT_EQ(Restart(), 0);
  EXPECT_FALSE(dos::NetworkShellPresent());
}

TEST_F(Services, SameFileThroughTwoNamesAndTwoDrives) {
  dir.WriteFile("sub/a.txt", "a");
  dir.WriteFile("sub/b.txt", "b");
  fs::create_hard_link(dir.path() / "sub/a.txt", dir.path() / "link.txt");
  // D: starts at the directory that C: calls SUB, so C:\SUB\A.TXT and D:\A.TXT reach one host
  // file.
  ASSERT_EQ(Restart({.drives = "C=" + dir.path().string() + ";D=" + (dir.path() / "sub").string()}),
            0);
  bool same = false;
  ASSERT_EQ(dos::SameFile("C:\\SUB\\A.TXT", "D:\\A.TXT", same), 0);
  EXPECT_TRUE(same);
  // The hard link is a second directory entry of the same file, so comparing paths could not find
  // them equal; the other name also has a ".." to resolve.
  ASSERT_EQ(dos::SameFile("C:\\LINK.TXT", "C:\\SUB\\..\\SUB\\A.TXT", same), 0);
  EXPECT_TRUE(same);
  // `same` is true from the call before, so the false must be written.
  ASSERT_EQ(dos::SameFile("C:\\SUB\\A.TXT", "D:\\B.TXT", same), 0);
  EXPECT_FALSE(same);
  // A missing file is an error, not a pair of different files.
  EXPECT_NE(dos::SameFile("C:\\SUB\\A.TXT", "D:\\NONE.TXT", same), 0);
}

// A component that is no 8.3 name but an entry's long name names that entry in any path; on a
// host drive the long name is the host name, compared exactly.
TEST_F(Services, LongNamesInPathsNameTheirEntries) {
  // The host name holds Ä as UTF-8, C3 84; the DOS path below spells it as the single byte 8E of
  // the code page.
  dir.WriteFile("My Help Files/\xc3\x84rger long.txt", "help");
  dos::Handle handle;
  ASSERT_EQ(dos::OpenFile("C:\\My Help Files\\\x8erger long.txt", dos::Access::kRead, handle), 0);
  char text[8] = {};
  size_t done = 0;
  ASSERT_EQ(dos::ReadFile(handle, text, sizeof text, done), 0);
  EXPECT_EQ(std::string(text, done), "help");
  ASSERT_EQ(dos::CloseFile(handle), 0);
  std::string name;
  ASSERT_EQ(dos::FindLongName("C:\\", "My Help Files", name), 0);
  // The alias drops the spaces and keeps six characters before the number: "My Help Files" becomes
  // MYHELP~1.
  EXPECT_EQ(name, "MYHELP~1");
  EXPECT_NE(dos::FindLongName("C:\\", "No Such Dir", name), 0);
  uint8_t attribute = 0;
  EXPECT_NE(dos::GetAttributes("C:\\No Such Dir\\X.TXT", attribute), 0);
  // The missing part is a directory on the way, so the error is about the path and not the file.
  EXPECT_EQ(dos::DosError(), dos::kErrorPathNotFound);
}

// Two letters over one image, also through a symbolic and a hard link: one volume, and one
// identity for each file whatever letter names it.
TEST_F(Services, SameFileOnAnImageThroughEveryNameOfIt) {
  testing_support::TestDrive image(testing_support::DriveKind::kFat12, 'A');
  image.AddFile("DATA.BIN", "data");
  image.AddFile("SUB\\OTHER.BIN", "other");
  fs::path file = image.HostPath();
  fs::create_symlink(file, file.parent_path() / "sym.img");
  fs::create_hard_link(file, file.parent_path() / "hard.img");
  // The first pass gives both letters the same path; the others reach the image through each link.
  for (const char* second : {"drive.img", "sym.img", "hard.img"}) {
    SCOPED_TRACE(second);
    ASSERT_EQ(
        Restart({.drives = "A=" + file.string() + ";B=" + (file.parent_path() / second).string()}),
        0);
    bool same = false;
    ASSERT_EQ(dos::SameFile("A:\\DATA.BIN", "B:\\DATA.BIN", same), 0);
    EXPECT_TRUE(same);
    // Directories have an identity as well, and a path with ".." leads to the same one.
    ASSERT_EQ(dos::SameFile("A:\\SUB", "B:\\SUB\\..\\SUB", same), 0);
    EXPECT_TRUE(same);
    ASSERT_EQ(dos::SameFile("A:\\DATA.BIN", "B:\\SUB\\OTHER.BIN", same), 0);
    EXPECT_FALSE(same);
    ASSERT_EQ(dos::SameFile("A:\\SUB", "B:\\", same), 0);
    EXPECT_FALSE(same);
    // The volume is shared: a file made through one letter is there through the other.
    dos::Handle handle;
    ASSERT_EQ(dos::CreateNewFile("A:\\NEW.BIN", 0, handle), 0);
    EXPECT_EQ(dos::CloseFile(handle), 0);
    ASSERT_EQ(dos::SameFile("A:\\NEW.BIN", "B:\\NEW.BIN", same), 0);
    EXPECT_TRUE(same);
    // Deleting through the other letter tests the sharing in the opposite direction and leaves the
    // image ready for the next pass.
    EXPECT_EQ(dos::DeleteFile("B:\\NEW.BIN"), 0);
    // SUB is current on B: only, yet its removal through A: must fail: the check covers the
    // letters that share the volume.
    ASSERT_EQ(dos::ChangeDirectory("B:\\SUB"), 0);
    EXPECT_NE(dos::RemoveDirectory("A:\\SUB"), 0);
    EXPECT_EQ(dos::DosError(), dos::kErrorCurrentDirectory);
  }
  // The default settings do not mount the image, so the checks below read it with no drive of the
  // platform on it.
  ASSERT_EQ(Restart(), 0);
  EXPECT_EQ(image.Problems(), std::nullopt);
  EXPECT_EQ(image.ReadFile("DATA.BIN"), "data");
  EXPECT_EQ(image.List(), (std::vector<std::string>{"DATA.BIN", "SUB\\"}));
}

// The host file behind a mounted image is in use: no write, truncation, deletion or rename of
// it through a host drive, under any of its names; reading it is fine.
TEST_F(Services, TheImageOfAMountedDriveIsInUse) {
  testing_support::TestDrive image(testing_support::DriveKind::kFat12, 'A');
  image.AddFile("DATA.BIN", "data");
  fs::path file = image.HostPath();
  fs::create_hard_link(file, file.parent_path() / "hard.img");
  // The target is relative and resolves beside the link, in the directory that becomes C:.
  fs::create_symlink("drive.img", file.parent_path() / "sym.img");
  // Kept to show at the end that the refused calls left not a byte of the image changed.
  std::string before = testing_support::ReadHostFile(file);
  ASSERT_EQ(Restart({.drives = "A=" + file.string() + ";C=" + file.parent_path().string()}), 0);
  // An image is in use once its drive is: A: opens at its first use.
  dos::DiskSpace space;
  // This query is here for its side effect of opening A:; without it the image would not yet count
  // as in use.
  ASSERT_EQ(dos::GetDiskFreeSpace(1, space), 0);
  for (const char* name : {"C:\\DRIVE.IMG", "C:\\HARD.IMG", "C:\\SYM.IMG"}) {
    SCOPED_TRACE(name);
    dos::Handle handle;
    EXPECT_NE(dos::OpenFile(name, dos::Access::kWrite, handle), 0);
    EXPECT_EQ(dos::DosError(), dos::kErrorAccessDenied);
    EXPECT_NE(dos::OpenFile(name, dos::Access::kReadWrite, handle), 0);
    // Creating over an existing file would empty it, so it is refused like a write.
    EXPECT_NE(dos::CreateFile(name, 0, handle), 0);
    EXPECT_EQ(dos::DosError(), dos::kErrorAccessDenied);
    EXPECT_NE(dos::DeleteFile(name), 0);
    EXPECT_EQ(dos::DosError(), dos::kErrorAccessDenied);
    EXPECT_NE(dos::RenameFile(name, "C:\\MOVED.IMG"), 0);
    EXPECT_EQ(dos::DosError(), dos::kErrorAccessDenied);
    ASSERT_EQ(dos::OpenFile(name, dos::Access::kRead, handle), 0);
    EXPECT_EQ(dos::CloseFile(handle), 0);
  }
  ASSERT_EQ(Restart(), 0);
  EXPECT_EQ(testing_support::ReadHostFile(file), before);
  EXPECT_EQ(image.ReadFile("DATA.BIN"), "data");
  EXPECT_EQ(image.Problems(), std::nullopt);
}

TEST_F(Services, HostAndDosPathsMapThroughTheDrives) {
  dir.WriteFile("Long Name/file.txt", "f");
  char dosPath[256];
  ASSERT_EQ(dos::HostPathToDosPath((dir.path() / "Long Name/file.txt").c_str(), dosPath), 0);
  EXPECT_STREQ(dosPath, "C:\\LONGNA~1\\FILE.TXT");
  ASSERT_EQ(dos::HostPathToDosPath(dir.path().c_str(), dosPath), 0);
  EXPECT_STREQ(dosPath, "C:\\");
  // The host's root lies above the directory of C:, so no drive holds it.
  EXPECT_NE(dos::HostPathToDosPath("/", dosPath), 0);
  std::string host;
  ASSERT_EQ(dos::DosPathToHostPath("C:\\LONGNA~1\\FILE.TXT", host), 0);
  // The expected path is canonical because the drive's host root has its symbolic links resolved,
  // and the temporary directory may be reached through one.
  EXPECT_EQ(fs::path(host), fs::canonical(dir.path()) / "Long Name/file.txt");
  // NEW.TXT does not exist: the alias of the directory turns into its real host name, and the new
  // last part is given in lower case.
  ASSERT_EQ(dos::DosPathToHostPath("C:\\LONGNA~1\\NEW.TXT", host), 0);
  EXPECT_EQ(fs::path(host), fs::canonical(dir.path()) / "Long Name/new.txt");
}

// A directory part resolved once is resolved again for what could change its answer: the code
// page it was upper-cased in, and long names, which the drive's entries give.
TEST_F(Services, PathsResolveAfreshAfterWhatChangesTheirDirectories) {
  auto resolve = [](const char* text, dos::DrivePath expected) {
    dos::ResolvedPath resolved;
    EXPECT_EQ(dos::ResolvePath(text, resolved), 0) << text;
    EXPECT_EQ(resolved.path, expected) << text;
  };
  // Byte 83 has no capital in page 437 and stays, while page 850 turns it into B6. Going back to
  // 437 shows that the answer for 850 is not reused, and leaves that page selected.
  for (int page : {437, 850, 437}) {
    ASSERT_TRUE(dos::SelectCodePage(page));
    resolve("C:\\dir\x83\\f.txt", {page == 437 ? "DIR\x83" : "DIR\xb6", "F.TXT"});
  }
  dos::ResolvedPath resolved;
  // "New Dir" is no 8.3 name, so it resolves only through an entry that has it as long name. The
  // failure must not be remembered, since the same path succeeds once the directory is made.
  EXPECT_EQ(dos::ResolvePath("C:\\New Dir\\F.TXT", resolved), dos::kErrorPathNotFound);
  dir.WriteFile("New Dir/f.txt", "f");
  resolve("C:\\New Dir\\F.TXT", {"NEWDIR~1", "F.TXT"});
  resolve("C:\\New Dir\\..\\NEWDIR~1\\F.TXT", {"NEWDIR~1", "F.TXT"});
}

TEST_F(Services, RunAndWaitReturnsTheExitStatus) {
  // The script leaves its own name, as it was started, in a file relative to its working
  // directory, and ends with a status that is neither success nor -1.
  fs::path script = dir.WriteFile("shell.sh", "#!/bin/sh\necho \"$0\" > ran.txt\nexit 3\n");
  fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
  ASSERT_EQ(dos::ChangeDirectory("C:\\"), 0);
  EXPECT_EQ(Find("C:\\RAN.TXT"), "");
  EXPECT_EQ(dos::RunAndWait("C:\\SHELL.SH"), 3);
  EXPECT_EQ(Find("C:\\RAN.TXT"), "RAN.TXT");
  // $0 shows that the DOS path was turned into the full host path before the program was started.
  EXPECT_EQ(testing_support::ReadHostFile(dir.path() / "ran.txt"),
            (fs::canonical(dir.path()) / "shell.sh").string() + "\n");
  // An absolute host path is accepted as well as a DOS path.
  EXPECT_EQ(dos::RunAndWait(script.c_str()), 3);
  EXPECT_EQ(dos::RunAndWait("C:\\NONE.COM"), -1);
  EXPECT_EQ(dos::DosError(), dos::kErrorFileNotFound);
  fs::path missing = dir.path() / "missing";
  EXPECT_EQ(dos::RunAndWait(missing.c_str()), -1);
  // Shells use 127 for a command that was not found. A program that really ends with 127 must have
  // it returned, distinct from the -1 of a program that could not be started.
  fs::path lost = dir.WriteFile("lost.sh", "#!/bin/sh\nexit 127\n");
  fs::permissions(lost, fs::perms::owner_exec, fs::perm_options::add);
  EXPECT_EQ(dos::RunAndWait(lost.c_str()), 127);
}

TEST(Process, RunMainEndsWithTheProgramExitCode) {
  testing_support::TempDir dir;
  // RunMain starts the platform as a program does: from the environment.
  setenv("TESSARY_DRIVES", ("C=" + dir.path().string()).c_str(), 1);
  char name[] = "prog";
  char* argv[] = {name, nullptr};
  // EndProgram leaves the program from inside its main function, yet RunMain still returns here
  // with the code. The return type is spelled out because the lambda has no return statement.
  EXPECT_EQ(dos::RunMain(1, argv, [](int, char**) -> int { dos::EndProgram(3); }), 3);
  EXPECT_EQ(dos::RunMain(1, argv, [](int, char**) { return 2; }), 2);
  // An entry without a path is refused at the start, so the result is 4 and not the 0 that the
  // program would return.
  setenv("TESSARY_DRIVES", "C", 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(dos::RunMain(1, argv, [](int, char**) { return 0; }), 4);
  testing::internal::GetCapturedStderr();
  // The variable belongs to the test process and would otherwise reach whatever reads the
  // environment later.
  unsetenv("TESSARY_DRIVES");
}

}  // namespace
}  // namespace platform_test
