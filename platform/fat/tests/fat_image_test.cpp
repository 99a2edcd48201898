// Block devices as FAT drives, on loop devices made by the test: size and sector size from the
// device, a mounted device refused, a read-only one write-protected, and the flushes that keep
// the write order through power loss counted.

#include "platform/fat/fat_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/fat/tests/fat_test_support.h"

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

// The fdatasync calls of REPLIX copying the files of `files` to X: (under strace).
size_t CopyFlushes(const std::string& drive, const testing_support::TempDir& files) {
  std::string trace = (files.path() / "trace").string();
  // LeakSanitizer cannot work under strace.
  RunResult run = testing_support::RunProgram(
      "/usr/bin/strace",
      {"-f", "-qq", "-e", "trace=fdatasync", "-o", trace, testing_support::ProgramPath("replix"),
       "H:\\*.DAT", "X:\\", "/NOLIST"},
      {{"TESSARY_DRIVES", drive + ";H=" + files.path().string()},
       {"ASAN_OPTIONS", "detect_leaks=0"}});
  EXPECT_EQ(run.code, 0) << run.err;
  std::ifstream in(trace);
  size_t count = 0;
  for (std::string line; std::getline(in, line);)
    count += line.find("fdatasync(") != std::string::npos;
  return count;
}

// An image file flushes only with `sync`: the page cache already outlives a killed program.
TEST_F(ImageTest, SyncGivesAnImageTheDevicesFlushes) {
  Format({"-F", "12"}, 1440);
  testing_support::TempDir files;
  for (const char* name : {"A.DAT", "B.DAT"}) files.WriteFile(name, "x");
  EXPECT_EQ(CopyFlushes("X=" + image, files), 0u);
  EXPECT_EQ(Mtools("mdel", {"-i", image, "::A.DAT", "::B.DAT"}).code, 0);
  EXPECT_EQ(CopyFlushes("X=" + image + ",sync", files), 2u * 3 + 1);  // and once at the end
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

// Each file's data, FAT copies and entry reach the device in turn: three flushes a file,
// however many sectors it has.
TEST_F(DeviceTest, FlushesGrowWithTheFilesNotTheirSectors) {
  auto flushes = [&](size_t fileBytes) {
    testing_support::TempDir files;
    for (int i = 0; i < 100; ++i)
      files.WriteFile("F" + std::to_string(i) + ".DAT", std::string(fileBytes, 'x'));
    size_t count = CopyFlushes("X=" + device->path(), files);
    EXPECT_EQ(Run("zapf", {"X:\\*.*", "/NOCONFIRM", "/NOLIST"}, device->path()).code, 0);
    return count;
  };
  size_t small = flushes(300);
  size_t large = flushes(32768);  // 64 sectors a file
  EXPECT_EQ(small, large);
  EXPECT_GE(small, 100u);
  EXPECT_LE(small, 3u * 100 + 4);
}

}  // namespace
}  // namespace fat_test
