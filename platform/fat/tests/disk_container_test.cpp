// Disk files of emulators and virtual machines: the formats that hold their sectors in a
// layout of their own are refused by name with the way to reach them, and a fixed VHD is a raw
// disk whose footer is never counted as disk nor written.

#include "platform/fat/disk_container.h"

#include <gtest/gtest.h>

#include "platform/fat/tests/fat_test_support.h"
#include "testing/expect_run.h"

namespace fat_test {
namespace {

using testing_support::RunResult;
using testing_support::RunTool;

RunResult Flago(const std::string& drive) {
  return testing_support::RunProgram(testing_support::ProgramPath("flago"), {"+R", "C:\\*.*"},
                                     {{"TESSARY_DRIVES", "C=" + drive}});
}

std::string NotReady(const std::string& path, const std::string& reason) {
  return "Drive C: not ready: " + path + ": " + reason + " (TESSARY_DRIVES)\nFLAGO: Drive not " +
         "ready: C:\\\n";
}

std::string Hint(const std::string& format, const std::string& path) {
  return format + ": connect it as a block device (qemu-nbd --connect=/dev/nbd0 " + path +
         ") and name /dev/nbd0 as the drive";
}

TEST_F(ImageTest, ContainersAreRefusedByNameWithTheWayToReachThem) {
  std::string d = dir.path().string();
  struct Case {
    std::vector<std::string> create;  // qemu-img create's options before the file name
    std::string file;
    std::string format;
  } cases[] = {
      {{"-f", "qcow2"}, "disk.qcow2", "a qcow2 disk"},
      {{"-f", "qcow"}, "disk.qcow", "a qcow disk"},
      {{"-f", "vmdk"}, "disk.vmdk", "a VMDK disk (sparse)"},
      {{"-f", "vmdk", "-o", "subformat=twoGbMaxExtentSparse"},
       "split.vmdk",
       "a VMDK disk descriptor"},
      {{"-f", "vdi"}, "disk.vdi", "a VDI disk"},
      {{"-f", "vhdx"}, "disk.vhdx", "a VHDX disk"},
      {{"-f", "qed"}, "disk.qed", "a QED disk"},
      {{"-f", "parallels"}, "disk.hdd", "a Parallels disk"},
  };
  for (const Case& c : cases) {
    std::string path = d + "/" + c.file;
    std::vector<std::string> args = {"create", "-q"};
    args.insert(args.end(), c.create.begin(), c.create.end());
    args.insert(args.end(), {path, "64M"});
    ASSERT_EQ(RunTool("qemu-img", args).code, 0) << c.file;
    testing_support::ExpectRun(Flago(path), "", NotReady(path, Hint(c.format, path)), 1);
  }

  // A differencing disk: a dynamic one whose footer and its copy say disk type 4.
  std::string differencing = d + "/differencing.vhd";
  ASSERT_EQ(RunTool("qemu-img", {"create", "-q", "-f", "vpc", differencing, "64M"}).code, 0);
  std::string bytes = testing_support::ReadHostFile(differencing);
  bytes[63] = bytes[bytes.size() - 512 + 63] = 4;
  std::FILE* file = std::fopen(differencing.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  testing_support::ExpectRun(
      Flago(differencing), "",
      NotReady(differencing,
               Hint("a differencing VHD disk (only the changes to its parent disk)", differencing)),
      1);

  // A flat descriptor names the raw file that holds its disk, which works as a drive.
  std::string flat = d + "/flat.vmdk";
  ASSERT_EQ(RunTool("qemu-img",
                    {"create", "-q", "-f", "vmdk", "-o", "subformat=monolithicFlat", flat, "4M"})
                .code,
            0);
  testing_support::ExpectRun(Flago(flat), "",
                             NotReady(flat,
                                      "a VMDK disk descriptor: its disk is the raw file "
                                      "flat-flat.vmdk beside it; name that file as the drive"),
                             1);

  // A path that the shell would split comes quoted in the hint.
  std::string odd = d + "/my disk's.qcow2";
  ASSERT_EQ(RunTool("qemu-img", {"create", "-q", "-f", "qcow2", odd, "1M"}).code, 0);
  testing_support::ExpectRun(
      Flago(odd), "", NotReady(odd, Hint("a qcow2 disk", "'" + d + "/my disk'\\''s.qcow2'")), 1);
}

// A fixed VHD: FAT12, FAT16 and FAT32 volumes converted by qemu-img, written by the programs,
// converted back and checked; the footer is the same bytes after every run.
TEST_F(ImageTest, AFixedVhdIsItsDiskWithoutTheFooter) {
  std::string d = dir.path().string();
  testing_support::TempDir host;
  host.WriteFile("NEW.TXT", "into the VHD\n");
  host.WriteFile("OLD.BAK", "gone soon\n");
  for (auto [bits, kib] : {std::pair{"12", 1440}, std::pair{"16", 16384}, std::pair{"32", 40960}}) {
    SCOPED_TRACE(std::string("FAT") + bits);
    std::filesystem::remove(image);
    Format({"-F", bits}, kib);
    std::string vhd = d + "/fixed.vhd", raw = d + "/back.img";
    std::filesystem::remove(vhd);
    ASSERT_EQ(RunTool("qemu-img", {"convert", "-q", "-f", "raw", "-O", "vpc", "-o",
                                   "subformat=fixed,force_size=on", image, vhd})
                  .code,
              0);
    std::string before = testing_support::ReadHostFile(vhd);
    std::map<std::string, std::string> env = {
        {"TESSARY_DRIVES", "V=" + vhd + ";H=" + host.path().string()}};
    RunResult copy = testing_support::RunProgram(testing_support::ProgramPath("replix"),
                                                 {"H:\\*.*", "V:\\"}, env);
    EXPECT_EQ(copy.code, 0) << copy.err;
    RunResult zapf = testing_support::RunProgram(testing_support::ProgramPath("zapf"),
                                                 {"V:\\*.BAK", "/NOCONFIRM", "/NOLIST"}, env);
    EXPECT_EQ(zapf.code, 0) << zapf.err;
    std::string after = testing_support::ReadHostFile(vhd);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(after.size() - 512), before.substr(before.size() - 512));
    std::filesystem::remove(raw);
    ASSERT_EQ(RunTool("qemu-img", {"convert", "-q", "-f", "vpc", "-O", "raw", vhd, raw}).code, 0);
    EXPECT_EQ(testing_support::FsckProblems(raw), std::nullopt);
    EXPECT_EQ(RunTool("mdir", {"-b", "-i", raw, "::"}, testing_support::MtoolsEnvironment()).out,
              "::/NEW.TXT\n");
  }
}

// On a partitioned fixed VHD the footer lies past the disk: a partition or an offset that
// reaches into it is refused as outside the disk.
TEST_F(ImageTest, NoPartitionOfAFixedVhdReachesItsFooter) {
  std::string d = dir.path().string();
  ASSERT_EQ(RunTool("truncate", {"-s", "8M", image}).code, 0);
  ASSERT_EQ(testing_support::RunProgram("/bin/sh", {"-c", "sfdisk -q '" + image + "'"}, {},
                                        "label: dos\nstart=2048, size=14336, type=6\n")
                .code,
            0);
  ASSERT_EQ(RunTool("mkfs.fat", {"-F", "16", "-s", "1", "--offset", "2048", image, "7168"}).code,
            0);
  std::string vhd = d + "/fixed.vhd";
  ASSERT_EQ(RunTool("qemu-img", {"convert", "-q", "-f", "raw", "-O", "vpc", "-o",
                                 "subformat=fixed,force_size=on", image, vhd})
                .code,
            0);
  EXPECT_EQ(Flago(vhd).code, 2) << "the partition as it is: nothing matches on an empty volume";
  std::string bytes = testing_support::ReadHostFile(vhd);
  bytes[446 + 12] = 1;  // 14337 sectors: the last one is the footer
  std::FILE* file = std::fopen(vhd.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  testing_support::ExpectRun(Flago(vhd), "", NotReady(vhd, "partition 1 lies outside the disk"), 1);
  std::string footer = std::to_string(16384 * 512);
  testing_support::ExpectRun(Flago(vhd + ",offset=" + footer), "",
                             NotReady(vhd, "offset " + footer + " lies outside the disk"), 1);
}

}  // namespace
}  // namespace fat_test
