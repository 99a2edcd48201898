// Block devices as FAT drives, on loop devices made by the test: size and sector size from the
// device, a mounted device refused, a read-only one write-protected, and the flushes that keep
// the write order through power loss counted.

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "platform/fat/block_device_store.h"
#include "platform/fat/tests/fat_test_support.h"
#include "testing/expect_run.h"
#include "testing/traced_run.h"

namespace fat_test {
namespace {

using testing_support::RunResult;
using testing_support::RunTool;

// A loop device over an image file, detached with the object.
class LoopDevice {
 public:
  LoopDevice(const std::string& image, bool readOnly) {
    std::vector<std::string> args = {"-f", "--show"};
    if (readOnly) args.push_back("-r");
    args.push_back(image);
    RunResult run = RunTool("losetup", args);
    if (run.code == 0) path_ = run.out.substr(0, run.out.find('\n'));
  }
  ~LoopDevice() {
    if (!path_.empty()) (void)RunTool("losetup", {"-d", path_});
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The fdatasync calls of REPLIX copying the files of `files` to X:.
size_t CopyFlushes(const std::string& drive, const testing_support::TempDir& files) {
  return TracedCopy(drive, files, "fdatasync").size();
}

// An image file flushes only with `sync`: the page cache already outlives a killed program.
TEST_F(ImageTest, SyncGivesAnImageTheDevicesFlushes) {
  Format({"-F", "12"}, 1440);
  testing_support::TempDir files;
  for (const char* name : {"A.DAT", "B.DAT"}) files.WriteFile(name, "x");
  EXPECT_EQ(CopyFlushes("X=" + image, files), 0u);
  EXPECT_EQ(Mtools("mdel", {"-i", image, "::A.DAT", "::B.DAT"}).code, 0);
  // One batch: a flush after the data, one after the FAT copies, one after the entries.
  EXPECT_EQ(CopyFlushes("X=" + image + ",sync", files), 3u);
}

// Letters that reach one volume share it: `sync` on either gives it the flushes, whichever
// letter opened it first.
TEST_F(ImageTest, SyncOnAnyLetterOfASharedVolumeKeepsItsFlushes) {
  Format({"-F", "12"}, 1440);
  testing_support::TempDir files;
  files.WriteFile("A.DAT", "x");
  ASSERT_EQ(Mtools("mcopy", {"-i", image, (files.path() / "A.DAT").string(), "::A.DAT"}).code, 0);
  auto traced = testing_support::RunTraced(
      "replix", {"C:\\A.DAT", "D:\\B.DAT", "/NOLIST"},
      {{"TESSARY_DRIVES", "C=" + image + "; D=" + image + ",sync"}}, "trace=fdatasync");
  ASSERT_EQ(traced.run.code, 0) << traced.run.err;
  EXPECT_FALSE(traced.lines.empty());
  EXPECT_EQ(Mtools("mtype", {"-i", image, "::B.DAT"}).out, "x");
}

class DeviceTest : public ImageTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "loop devices need root";
    Format({"-F", "16", "-s", "1"}, 8192);
    device.emplace(image, false);
    if (device->path().empty()) GTEST_SKIP() << "no loop device could be made (losetup -f failed)";
  }

  RunResult Run(const std::string& program, const std::vector<std::string>& args,
                const std::string& devicePath) {
    std::string drives = "X=" + devicePath + ";H=" + host.path().string();
    return testing_support::RunProgram(testing_support::ProgramPath(program), args,
                                       {{"TESSARY_DRIVES", drives}});
  }

  std::optional<LoopDevice> device;
  testing_support::TempDir host;
};

TEST_F(DeviceTest, ADeviceIsAFatDrive) {
  host.WriteFile("NEW.TXT", "on the card\n");
  RunResult copy = Run("replix", {"H:\\NEW.TXT", "X:\\"}, device->path());
  EXPECT_EQ(copy.err, "");
  EXPECT_EQ(copy.code, 0);
  device.reset();
  EXPECT_EQ(Mtools("mtype", {"-i", image, "::NEW.TXT"}).out, "on the card\n");
  EXPECT_EQ(testing_support::FsckProblems(image), std::nullopt);
}

// A card formatted FAT32 is written through its device like an image: FSInfo kept true.
TEST_F(ImageTest, AFat32DeviceIsAFatDrive) {
  if (geteuid() != 0) GTEST_SKIP() << "loop devices need root";
  Format({"-F", "32", "-s", "1"}, 40960);
  std::optional<LoopDevice> device;
  device.emplace(image, false);
  if (device->path().empty()) GTEST_SKIP() << "no loop device could be made (losetup -f failed)";
  testing_support::TempDir host;
  host.WriteFile("NEW.TXT", std::string(3000, 'c'));
  RunResult copy = testing_support::RunProgram(
      testing_support::ProgramPath("replix"), {"H:\\NEW.TXT", "X:\\"},
      {{"TESSARY_DRIVES", "X=" + device->path() + ";H=" + host.path().string()}});
  EXPECT_EQ(copy.err, "");
  EXPECT_EQ(copy.code, 0);
  device.reset();
  EXPECT_EQ(Mtools("mtype", {"-i", image, "::NEW.TXT"}).out, std::string(3000, 'c'));
  EXPECT_EQ(testing_support::FsckProblems(image), std::nullopt);
}

// What the system has mounted is refused, not written under the kernel's feet.
TEST_F(DeviceTest, AMountedDeviceIsRefused) {
  testing_support::TempDir mountPoint;
  bool mounted =
      RunTool("mount", {"-t", "vfat", device->path(), mountPoint.path().string()}).code == 0;
  if (!mounted) {
    // Without vfat in the kernel, another file system holds the device the same way.
    ASSERT_EQ(RunTool("mkfs.ext2", {"-q", device->path()}).code, 0);
    mounted = RunTool("mount", {device->path(), mountPoint.path().string()}).code == 0;
  }
  if (!mounted) GTEST_SKIP() << "the loop device cannot be mounted here";
  RunResult run = Run("flago", {"+R", "X:\\*.*"}, device->path());
  (void)RunTool("umount", {mountPoint.path().string()});
  EXPECT_EQ(run.err, "Drive X: not ready: " + device->path() +
                         ": the device is mounted or in use by another program (TESSARY_DRIVES)\n"
                         "FLAGO: Drive not ready: X:\\\n");
  EXPECT_EQ(run.code, 1);
}

// A loop device over the image holds the image's bytes: a letter on each is one volume, so
// what REPLIX writes through both is all there, and nothing is copied onto itself.
TEST_F(DeviceTest, ALoopDeviceAndItsImageAreOneVolume) {
  host.WriteFile("A.TXT", "alpha\n");
  ASSERT_EQ(Mtools("mcopy", {"-i", image, (host.path() / "A.TXT").string(), "::"}).code, 0);
  std::map<std::string, std::string> env = {
      {"TESSARY_DRIVES", "C=" + image + ";D=" + device->path()}};
  RunResult copy =
      testing_support::RunProgram(testing_support::ProgramPath("replix"),
                                  {"C:\\A.TXT", "D:\\COPY\\", "/CREATE", "/MODIFIED"}, env);
  testing_support::ExpectRun(
      copy, "Created   D:\\COPY\\A.TXT\n  1 file(s) created,  1 file(s) verified.\n", "", 0);
  RunResult self = testing_support::RunProgramWithConsole(
      testing_support::ProgramPath("replix"), {"D:\\A.TXT", "C:\\", "/OVERWRITE"}, env, "");
  testing_support::ExpectRun(self, "  0 file(s) created,  0 file(s) verified.\n",
                             "D:\\A.TXT cannot be copied to itself\n", 4);
  device.reset();
  EXPECT_EQ(Mtools("mdir", {"-b", "-/", "-i", image, "::"}).out,
            "::/A.TXT\n::/COPY/\n::/COPY/A.TXT\n");
  EXPECT_EQ(Mtools("mattrib", {"-i", image, "::A.TXT"}).out, "             ::/A.TXT\n");
  EXPECT_EQ(testing_support::FsckProblems(image), std::nullopt);
}

TEST_F(DeviceTest, AReadOnlyDeviceIsWriteProtected) {
  host.WriteFile("NEW.TXT", "x");
  device.reset();
  ASSERT_EQ(Mtools("mcopy", {"-i", image, (host.path() / "NEW.TXT").string(), "::OLD.TXT"}).code,
            0);
  LoopDevice readOnly(image, true);
  ASSERT_FALSE(readOnly.path().empty());
  RunResult set = Run("flago", {"+R", "X:\\*.*", "/NOLIST"}, readOnly.path());
  EXPECT_EQ(set.err, "Can't set attributes of X:\\OLD.TXT: Write protected\n");
  RunResult copy = Run("replix", {"X:\\OLD.TXT", "H:\\"}, readOnly.path());
  EXPECT_EQ(copy.code, 0) << copy.err;
  EXPECT_EQ(testing_support::ReadHostFile(host.path() / "old.txt"), "x");
}

// A batch's data, FAT copies and entries reach the device in turn: three flushes a batch,
// however many files and sectors it has (each file of its own would take three).
TEST_F(DeviceTest, FlushesGrowWithTheBatchesNotTheFiles) {
  auto flushes = [&](size_t fileBytes) {
    testing_support::TempDir files;
    for (int i = 0; i < 100; ++i)
      files.WriteFile("F" + std::to_string(i) + ".DAT", std::string(fileBytes, 'x'));
    size_t count = CopyFlushes("X=" + device->path(), files);
    EXPECT_EQ(Run("zapf", {"X:\\*.*", "/NOCONFIRM", "/NOLIST"}, device->path()).code, 0);
    return count;
  };
  // A batch is written back after a second at the latest: a slow run may take a few.
  for (size_t bytes : {300, 32768}) {  // 1 and 64 sectors a file
    size_t count = flushes(bytes);
    EXPECT_GE(count, 3u) << bytes;
    EXPECT_LE(count, 3u * 5) << bytes;
  }
}

}  // namespace
}  // namespace fat_test
