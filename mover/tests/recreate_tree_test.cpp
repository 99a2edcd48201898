// The re-creation move on a host drive, called in this process.

#include "mover/recreate_tree.h"

#include <gtest/gtest.h>

#include "mover/tests/mover_fixture.h"

namespace {

using mover_testing::Snapshot;
using mover_testing::StartPlatformWith;
using testing_support::DriveKind;
using testing_support::TestDrive;

// Gives each test a fresh host drive whose OLD has one file at the top and one two levels down, so
// a move has to descend and come back.
class RecreateTreeTest : public ::testing::Test {
 protected:
  RecreateTreeTest() : drive(DriveKind::kHost) {
    drive.AddFile("OLD\\TOP.TXT", "top");
    drive.AddFile("OLD\\SUB\\DEEP\\LOW.TXT", "low");
  }
  /// Runs RecreateTree from `from` to `to`; returns its result, keeps its error output.
  int Recreate(std::string from, std::string to, dos::PlatformSettings settings = {}) {
    // The fixture's drive replaces any drives in the settings; a test passes in other settings,
    // such as memory or the current directory.
    settings.drives = drive.DrivesEntry();
    StartPlatformWith(settings);
    testing::internal::CaptureStderr();
    int result = RecreateTree(from, to);
    err = testing::internal::GetCapturedStderr();
    // RecreateTree can change the strings it is given, so they are kept as they stand after the
    // call.
    source = from;
    destination = to;
    return result;
  }
  TestDrive drive;
  std::string err, source, destination;
};

TEST_F(RecreateTreeTest, MovesEveryLevelAndRemovesTheOldDirectories) {
  EXPECT_EQ(Recreate("C:\\OLD.", "C:\\NEW."), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(source, "C:\\OLD");  // the trailing dot stays removed
  EXPECT_EQ(destination, "C:\\NEW");
  EXPECT_EQ(Snapshot(drive, ""),
            (std::map<std::string, std::string>{{"NEW\\", ""},
                                                {"NEW\\SUB\\", ""},
                                                {"NEW\\SUB\\DEEP\\", ""},
                                                {"NEW\\SUB\\DEEP\\LOW.TXT", "low"},
                                                {"NEW\\TOP.TXT", "top"}}));
}

TEST_F(RecreateTreeTest, EmptyDirectoryIsMadeAndRemoved) {
  drive.AddDirectory("VOID");
  EXPECT_EQ(Recreate("C:\\VOID", "C:\\GONE"), 0);
  EXPECT_TRUE(drive.Exists("GONE"));
  EXPECT_FALSE(drive.Exists("VOID"));
}

TEST_F(RecreateTreeTest, ExistingDestinationMovesNothing) {
  drive.AddDirectory("NEW");
  // The refusal comes at the first directory, before any file has moved, so no warning about a
  // split tree follows.
  EXPECT_EQ(Recreate("C:\\OLD", "C:\\NEW"), -1);
  EXPECT_EQ(err, "Can't create directory C:\\NEW: File exists\n");
  EXPECT_EQ(drive.ReadFile("OLD\\TOP.TXT"), "top");
}

TEST_F(RecreateTreeTest, NoMemoryToDescendSplitsTheTree) {
  // NEW has been made by the time the descent into SUB fails. That is why the message warns of a
  // split tree although LOW.TXT is still in its old place.
  EXPECT_EQ(Recreate("C:\\OLD", "C:\\NEW", {.memory = "100"}), -1);
  EXPECT_EQ(err, "Out of memory\nYour directory tree may be split between old and new\n");
  EXPECT_TRUE(drive.Exists("NEW"));
  EXPECT_TRUE(drive.Exists("OLD\\SUB\\DEEP\\LOW.TXT"));
}

TEST_F(RecreateTreeTest, OldDirectoryThatCannotBeRemovedIsReported) {
  // A current directory cannot be removed. Everything below OLD has moved by then, so an empty OLD
  // is left and the result is still -1.
  EXPECT_EQ(Recreate("C:\\OLD", "C:\\NEW", {.current = "C:\\OLD"}), -1);
  EXPECT_EQ(err, "Error removing C:\\OLD: Attempt to remove the current directory\n");
  EXPECT_EQ(drive.ReadFile("NEW\\SUB\\DEEP\\LOW.TXT"), "low");
  EXPECT_EQ(drive.List("OLD"), std::vector<std::string>());
}

}  // namespace
