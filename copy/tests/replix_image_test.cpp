// REPLIX between host directories and FAT images, and onto an image that fills up.

#include <gtest/gtest.h>

#include "copy/tests/replix_fixture.h"

namespace replix_test {
namespace {

using testing_support::DosStamp;

TEST(ReplixImages, CopiesBetweenHostAndImageByteForByte) {
  const uint32_t first = DosStamp(1990, 2, 3, 4, 5, 6);
  const uint32_t second = DosStamp(2001, 12, 31, 23, 59, 58);
  for (auto [from, to] : {std::pair{DriveKind::kHost, DriveKind::kFat12},
                          std::pair{DriveKind::kFat16, DriveKind::kHost},
                          std::pair{DriveKind::kFat12, DriveKind::kFat16},
                          std::pair{DriveKind::kFat32, DriveKind::kFat12},
                          std::pair{DriveKind::kHost, DriveKind::kFat32}}) {
    SCOPED_TRACE(testing_support::DriveKindName(from) + " to " +
                 testing_support::DriveKindName(to));
    ReplixRun run(from, to);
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
  run.source.AddFile("BIG.DAT", Pattern(2 << 20));
  run.source.AddFile("SMALL.TXT", "fits");
  const std::string full =
      "Error writing D:\\BIG.DAT: Disk full\nFile deleted.\n" + kRecovery + kRecoveryPrompt;
  RunResult result = run.Run({"*.*", "D:\\"}, "R\nS\n");
  EXPECT_EQ(result.err, full + full);
  EXPECT_EQ(result.out,
            "Created   D:\\BIG.DAT\nCreated   D:\\BIG.DAT\nCreated   D:\\SMALL.TXT\n"
            "  3 file(s) created,  1 file(s) verified.\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_FALSE(run.dest.Exists("BIG.DAT"));
  EXPECT_EQ(run.dest.ReadFile("SMALL.TXT"), "fits");
  EXPECT_EQ(run.dest.Problems(), std::nullopt);
}

}  // namespace
}  // namespace replix_test
