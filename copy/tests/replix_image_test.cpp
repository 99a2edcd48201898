// REPLIX between host directories and FAT images, and onto an image that fills up.

#include <gtest/gtest.h>

#include <filesystem>

#include "copy/tests/replix_fixture.h"

namespace replix_test {
namespace {

using testing_support::DosStamp;

TEST(ReplixImages, CopiesBetweenHostAndImageByteForByte) {
  const uint32_t first = DosStamp(1990, 2, 3, 4, 5, 6);
  const uint32_t second = DosStamp(2001, 12, 31, 23, 59, 58);
  // Each of the four kinds appears at least once as source and once as destination, and no pair
  // joins a kind with itself.
  for (auto [from, to] : {std::pair{DriveKind::kHost, DriveKind::kFat12},
                          std::pair{DriveKind::kFat16, DriveKind::kHost},
                          std::pair{DriveKind::kFat12, DriveKind::kFat16},
                          std::pair{DriveKind::kFat32, DriveKind::kFat12},
                          std::pair{DriveKind::kHost, DriveKind::kFat32}}) {
    SCOPED_TRACE(testing_support::DriveKindName(from) + " to " +
                 testing_support::DriveKindName(to));
    ReplixRun run(from, to);
    // 200,000 bytes span many clusters and exceed 65,535, while the short text ends in a carriage
    // return and line feed that would show any newline translation.
    run.source.AddFile("SRC\\A.DAT", Pattern(200000), 0x20, first);
    run.source.AddFile("SRC\\SUB\\B.TXT", "bee\r\n", 0x20, second);
    RunResult result = run.Run({"C:\\SRC\\...*.*", "D:\\COPY\\", "/CREATE", "/NOLIST"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "  2 file(s) created,  2 file(s) verified.\n");
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(run.dest.ReadFile("COPY\\A.DAT"), Pattern(200000));
    EXPECT_EQ(run.dest.ReadFile("COPY\\SUB\\B.TXT"), "bee\r\n");
    EXPECT_EQ(run.dest.Stamp("COPY\\A.DAT"), first);
    EXPECT_EQ(run.dest.Stamp("COPY\\SUB\\B.TXT"), second);
    EXPECT_EQ(run.dest.Problems(), std::nullopt);
  }
}

TEST(ReplixImages, FullImageDeletesThePartialCopyAndOffersARetry) {
  ReplixRun run(DriveKind::kHost, DriveKind::kFat12);
  // 2 << 20 is 2,097,152 bytes, more than the FAT12 image can hold, while SMALL.TXT fits once the
  // partial copy is gone.
  run.source.AddFile("BIG.DAT", Pattern(2 << 20));
  run.source.AddFile("SMALL.TXT", "fits");
  const std::string full =
      "Error writing D:\\BIG.DAT: Disk full\nFile deleted.\n" + kRecovery + kRecoveryPrompt;
  // The answers are used in order: R repeats the copy, which fails the same way, and S gives up on
  // BIG.DAT and moves on.
  RunResult result = run.Run({"*.*", "D:\\"}, "R\nS\n");
  EXPECT_EQ(result.err, full + full);
  // The "Created" line is written before the data, so BIG.DAT shows up once per attempt; the
  // summary counts only finished copies.
  EXPECT_EQ(result.out,
            "Created   D:\\BIG.DAT\nCreated   D:\\BIG.DAT\nCreated   D:\\SMALL.TXT\n"
            "  1 file(s) created,  1 file(s) verified.\n");
  // A file skipped at the recovery prompt does not turn the exit code into a failure while another
  // copy succeeds.
  EXPECT_EQ(result.code, 0);
  EXPECT_FALSE(run.dest.Exists("BIG.DAT"));
  EXPECT_EQ(run.dest.ReadFile("SMALL.TXT"), "fits");
  EXPECT_EQ(run.dest.Problems(), std::nullopt);
}

// Two letters over one image, the second by the same path, a symbolic link or a hard link: a
// file is never copied onto itself, and a join leaves its own destination out.
TEST(ReplixImages, OneImageUnderTwoLettersIsNeverCopiedOntoItself) {
  // The fixture makes two separate drives, so this test builds one image and sets up the drive
  // letters itself.
  TestDrive image(DriveKind::kFat12, 'A');
  image.AddFile("DATA.BIN", Pattern(5000));
  std::filesystem::path file = image.HostPath();
  std::filesystem::create_symlink(file, file.parent_path() / "sym.img");
  std::filesystem::create_hard_link(file, file.parent_path() / "hard.img");
  image.AddFile("DJOIN.BIN", "old");
  // The first two cases must leave the image as it was. The third writes DJOIN.BIN, and later
  // rounds overwrite it again with the same contents, so the expected output holds for each link.
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
    int code;
  } cases[] = {
      {{"A:\\DATA.BIN", "B:\\", "/OVERWRITE"},
       "  0 file(s) created,  0 file(s) verified.\n",
       "A:\\DATA.BIN cannot be copied to itself\n",
       4},
      {{"A:\\DATA.BIN", "B:\\", "/BACKUP"},
       "  0 file(s) created,  0 file(s) verified.\n",
       "A:\\DATA.BIN cannot be copied to itself\n",
       4},
      {{"A:\\D*.BIN", "B:\\DJOIN.BIN", "/NOLIST", "/OVERWRITE"},
       "  1 file(s) read,  1 file(s) overwritten,  1 file(s) verified.\n",
       "",
       0},
  };
  // Comparing path texts would recognize only the first of these; the symbolic link needs
  // resolving, and the hard link is a different path to the same file.
  for (const char* second : {"drive.img", "sym.img", "hard.img"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(second) + " " + JoinedArguments(c.args));
      std::map<std::string, std::string> env = {
          {"TESSARY_DRIVES", "A=" + file.string() + ";B=" + (file.parent_path() / second).string()},
          {"TESSARY_CURRENT", "A:\\"}};
      RunResult result = testing_support::RunProgramWithConsole(
          testing_support::ProgramPath("replix"), c.args, env, "");
      EXPECT_EQ(result.out, c.out);
      EXPECT_EQ(result.err, c.err);
      EXPECT_EQ(result.code, c.code);
      EXPECT_EQ(image.ReadFile("DATA.BIN"), Pattern(5000));
      EXPECT_EQ(image.Problems(), std::nullopt);
    }
    // D*.BIN on A: also matches DJOIN.BIN, the destination on B:. Leaving it out gives one file
    // read and exactly the 5,000 bytes of DATA.BIN.
    EXPECT_EQ(image.ReadFile("DJOIN.BIN"), Pattern(5000));
    // The /BACKUP case has to be refused before the existing file is renamed, or DATA.BIN would
    // now be DATA.BAK.
    EXPECT_FALSE(image.Exists("DATA.BAK"));
  }
}

// The image behind drive A: is in use: REPLIX cannot overwrite it through the host drive.
TEST(ReplixImages, TheImageOfAMountedDriveCannotBeOverwritten) {
  TestDrive image(DriveKind::kFat12, 'A');
  image.AddFile("DATA.BIN", Pattern(5000));
  std::filesystem::path file = image.HostPath();
  // The whole image is kept as bytes, so the later comparison catches a change anywhere in it, not
  // just in DATA.BIN.
  std::string before = testing_support::ReadHostFile(file);
  // C: is the host directory that holds the image, which makes the image of A: visible as
  // C:\DRIVE.IMG.
  std::map<std::string, std::string> env = {
      {"TESSARY_DRIVES", "A=" + file.string() + ";C=" + file.parent_path().string()},
      {"TESSARY_CURRENT", "C:\\"}};
  RunResult result =
      testing_support::RunProgramWithConsole(testing_support::ProgramPath("replix"),
                                             {"A:\\*.BIN", "C:\\DRIVE.IMG", "/OVERWRITE"}, env, "");
  // The run stops when it tries to remove the old file, before a "Created" or "Overwrote" line and
  // without a summary.
  EXPECT_EQ(result.err, "Can't delete C:\\DRIVE.IMG: Permission denied\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.code, 4);
  EXPECT_EQ(testing_support::ReadHostFile(file), before);
  EXPECT_EQ(image.ReadFile("DATA.BIN"), Pattern(5000));
  EXPECT_EQ(image.Problems(), std::nullopt);
}

// On a floppy whose C:\\DOCS chain breaks after its first cluster (the dot entries and F01 ..
// F14.TXT) the readable files are copied, the directory reported, and the walk goes on. A file
// whose chain loops or ends early is a read error: no short copy is left.
TEST(ReplixImages, ADamagedSourceIsReportedAndNothingShortIsCopied) {
  ReplixRun run(DriveKind::kFat12, DriveKind::kFat12);
  run.source.AddFile("A.TXT", "a");
  // With the two dot entries this makes 17 directory entries of 32 bytes. A 512-byte cluster holds
  // 16, so F15.TXT alone falls into the second cluster. Each file contains its own path, which
  // makes a mix-up visible.
  for (int i = 1; i <= 15; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "DOCS\\F%02d.TXT", i);
    run.source.AddFile(name, name);
  }
  // Z comes after DOCS, so its file shows that the walk continues past the damaged directory.
  run.source.AddFile("Z\\Y.TXT", "y");
  run.source.AddFile("LOOP.DAT", Pattern(1500, 1));
  run.source.AddFile("SHORT.DAT", Pattern(1500, 2));
  // All chains are read before the first one is changed. The size checks below guard the indexes
  // and confirm the layout: 1,500 bytes take three clusters of 512.
  std::vector<uint32_t> docs = run.source.Clusters("DOCS");
  std::vector<uint32_t> loop = run.source.Clusters("LOOP.DAT");
  std::vector<uint32_t> cut = run.source.Clusters("SHORT.DAT");
  ASSERT_EQ(docs.size(), 2u);
  ASSERT_EQ(loop.size(), 3u);
  ASSERT_EQ(cut.size(), 3u);
  run.source.SetFatEntry(docs[0], 2000);     // a free cluster of the floppy
  run.source.SetFatEntry(loop[1], loop[0]);  // 1 -> 2 -> 1 -> ... short of the third
  // 0xFFF is an end-of-chain mark in FAT12, so the chain is valid but shorter than the 1,500 bytes
  // in the directory entry.
  run.source.SetFatEntry(cut[1], 0xFFF);     // ends after two of its three clusters

  RunResult result = run.Run({"C:\\...*.TXT", "D:\\", "/NOLIST"});
  EXPECT_EQ(result.err, "Error reading directory C:\\DOCS: General failure\n");
  // The 16 are A.TXT, the 14 readable files of DOCS and Z\Y.TXT. The two damaged .DAT files do not
  // match *.TXT and wait for the loop below.
  EXPECT_EQ(result.out, "  16 file(s) created,  16 file(s) verified.\n");
  // An unreadable directory gives 3 even though every file found was copied.
  EXPECT_EQ(result.code, 3);
  EXPECT_EQ(run.dest.List("DOCS").size(), 14u);
  EXPECT_EQ(run.dest.ReadFile("DOCS\\F14.TXT"), "DOCS\\F14.TXT");
  EXPECT_EQ(run.dest.ReadFile("Z\\Y.TXT"), "y");

  for (std::string name : {"LOOP.DAT", "SHORT.DAT"}) {
    result = run.Run({"C:\\" + name, "D:\\"});
    // Unlike a full disk, a read error brings no recovery prompt; the file is given up at once,
    // and with nothing copied the code is 4.
    EXPECT_EQ(result.err, "Read error on C:\\" + name + ": General failure\n");
    EXPECT_EQ(result.out,
              "Created   D:\\" + name + "\n  0 file(s) created,  0 file(s) verified.\n");
    EXPECT_EQ(result.code, 4);
    EXPECT_FALSE(run.dest.Exists(name));
  }
  // The failed copies must also leave no lost clusters or other damage on the destination image.
  EXPECT_EQ(run.dest.Problems(), std::nullopt);
}

}  // namespace
}  // namespace replix_test
