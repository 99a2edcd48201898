// VHD disks as emulators write them: fixed and dynamic disks made by qemu-img from raw FAT12,
// FAT16 and FAT32 volumes, written by the programs and checked through the raw disk that
// qemu-img extracts; a dynamic disk growing by whole blocks, consistent at every write of an
// allocation that is cut short; and the dynamic store's layout in memory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/fat/dynamic_vhd_store.h"
#include "platform/fat/memory_store.h"
#include "platform/fat/tests/fat_test_support.h"
#include "platform/fat/vhd_format.h"
#include "testing/expect_run.h"

namespace fat_test {
namespace {

using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::RunTool;

constexpr uint64_t kBlock = 2 << 20;
constexpr uint64_t kBlockInFile = kBlock + 512;  // with its bitmap

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class VhdTest : public ImageTest {
 protected:
  // The raw image converted into `vhd` as a VHD of `subformat` (fixed or dynamic).
  void Convert(const std::string& subformat, const std::string& vhd) {
    std::filesystem::remove(vhd);
    ASSERT_EQ(RunTool("qemu-img", {"convert", "-q", "-f", "raw", "-O", "vpc", "-o",
                                   "subformat=" + subformat + ",force_size=on", image, vhd})
                  .code,
              0);
  }
  // The disk in `vhd`, extracted into `raw` by qemu-img.
  static void Extract(const std::string& vhd, const std::string& raw) {
    std::filesystem::remove(raw);
    ASSERT_EQ(RunTool("qemu-img", {"convert", "-q", "-f", "vpc", "-O", "raw", vhd, raw}).code, 0);
  }
  RunResult Run(const std::string& program, const std::vector<std::string>& args,
                const std::string& vhd, const std::string& fault = "") {
    std::map<std::string, std::string> env = {
        {"TESSARY_DRIVES", "V=" + vhd + ";H=" + host.path().string()}};
    if (!fault.empty()) env["TESSARY_FAULT"] = "image-write:" + fault;
    return RunProgram(testing_support::ProgramPath(program), args, env);
  }
  static std::string Mdir(const std::string& raw) {
    return RunTool("mdir", {"-/", "-b", "-i", raw, "::"}, testing_support::MtoolsEnvironment()).out;
  }
  static std::string Mtype(const std::string& raw, const std::string& path) {
    return RunTool("mtype", {"-i", raw, "::" + path}, testing_support::MtoolsEnvironment()).out;
  }

  testing_support::TempDir host;
  std::string vhd = (dir.path() / "disk.vhd").string();
  std::string raw = (dir.path() / "back.img").string();
};

// Every program on every FAT type in both kinds of VHD; the big file takes blocks of its own.
TEST_F(VhdTest, ThePrograms) {
  std::string big(5 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('A' + i % 23);
  host.WriteFile("BIG.DAT", big);
  host.WriteFile("NEW.TXT", "into the VHD\n");
  host.WriteFile("OLD.BAK", "gone soon\n");
  for (const char* subformat : {"fixed", "dynamic"}) {
    for (auto [bits, kib] :
         {std::pair{"12", 1440}, std::pair{"16", 16384}, std::pair{"32", 40960}}) {
      SCOPED_TRACE(std::string(subformat) + " FAT" + bits);
      std::filesystem::remove(image);
      Format({"-F", bits}, kib);
      ASSERT_EQ(Mtools("mmd", {"::/OLD", "::/NEW"}).code, 0);
      Convert(subformat, vhd);
      std::string before = testing_support::ReadHostFile(vhd);
      std::vector<std::string> copied = {"H:\\*.TXT", "H:\\*.BAK"};
      if (kib > 1440) copied.push_back("H:\\BIG.DAT");
      for (const std::string& from : copied) {
        RunResult copy = Run("replix", {from, "V:\\OLD\\"}, vhd);
        EXPECT_EQ(copy.code, 0) << copy.err;
      }
      RunResult zapf = Run("zapf", {"V:\\OLD\\*.BAK", "/NOCONFIRM", "/NOLIST"}, vhd);
      EXPECT_EQ(zapf.code, 0) << zapf.err;
      RunResult flago = Run("flago", {"+R", "V:\\OLD\\NEW.TXT", "/NOLIST"}, vhd);
      EXPECT_EQ(flago.code, 0) << flago.err;
      RunResult reloka = Run("reloka", {"V:\\OLD", "V:\\NEW\\"}, vhd);
      EXPECT_EQ(reloka.code, 0) << reloka.err;
      RunResult lista = Run("lista", {"V:\\NEW\\OLD\\*.*"}, vhd);
      EXPECT_EQ(lista.code, 0) << lista.err;
      EXPECT_NE(lista.out.find("NEW.TXT"), std::string::npos) << lista.out;

      std::string after = testing_support::ReadHostFile(vhd);
      // Both footers as qemu-img wrote them; a dynamic disk grows by whole blocks.
      EXPECT_EQ(after.substr(after.size() - 512), before.substr(before.size() - 512));
      if (std::string(subformat) == "dynamic") {
        EXPECT_EQ(after.substr(0, 512), before.substr(0, 512));
        EXPECT_EQ((after.size() - before.size()) % kBlockInFile, 0u) << after.size();
        if (kib > 1440) {
          EXPECT_GE(after.size() - before.size(), 2 * kBlockInFile);
        }
      } else {
        EXPECT_EQ(after.size(), before.size());
      }
      Extract(vhd, raw);
      EXPECT_EQ(testing_support::FsckProblems(raw), std::nullopt);
      std::string files = "::/NEW/\n::/NEW/OLD/\n::/NEW/OLD/NEW.TXT\n" +
                          std::string(kib > 1440 ? "::/NEW/OLD/BIG.DAT\n" : "");
      EXPECT_EQ(Mdir(raw), files);
      EXPECT_EQ(Mtype(raw, "/NEW/OLD/NEW.TXT"), "into the VHD\n");
      if (kib > 1440) {
        EXPECT_TRUE(Mtype(raw, "/NEW/OLD/BIG.DAT") == big);
      }
      EXPECT_EQ(RunTool("mattrib", {"-i", raw, "::/NEW/OLD/NEW.TXT"},
                        testing_support::MtoolsEnvironment())
                    .out,
                "  A    R     ::/NEW/OLD/NEW.TXT\n");
    }
  }
}

// A copy whose data runs into a block the disk does not hold yet, cut at each of its writes in
// turn: the file always ends in its footer, the same as the copy at its start, qemu-img reads
// it, and the volume in it has at worst lost clusters.
TEST_F(VhdTest, ACutAllocationLeavesTheDiskWhole) {
  // Lost clusters, and the copies of the FAT between their writes.
  static const std::set<std::string> kHarmless = {"Leaving filesystem unchanged.",
                                                  "FATs differ but appear to be intact.",
                                                  "  Using first FAT."};
  Format({"-F", "16", "-s", "4"}, 16384);
  Convert("dynamic", vhd);
  std::string pristine = testing_support::ReadHostFile(vhd);
  host.WriteFile("NEW.DAT", std::string(5 << 19, 'n'));  // 2.5 MiB: into block 1
  RunResult whole = Run("replix", {"H:\\NEW.DAT", "V:\\"}, vhd);
  ASSERT_EQ(whole.code, 0) << whole.err;
  ASSERT_GT(testing_support::ReadHostFile(vhd).size(), pristine.size());
  int n = 1;
  for (; n < 200; ++n) {
    SCOPED_TRACE("cut at write " + std::to_string(n));
    WriteFile(vhd, pristine);
    RunResult cut = Run("replix", {"H:\\NEW.DAT", "V:\\"}, vhd, std::to_string(n));
    if (cut.code == 77) GTEST_SKIP() << "built without the test-only fault hooks";
    std::string bytes = testing_support::ReadHostFile(vhd);
    EXPECT_EQ(bytes.substr(bytes.size() - 512), pristine.substr(0, 512));
    EXPECT_EQ(bytes.substr(0, 512), pristine.substr(0, 512));
    Extract(vhd, raw);
    std::stringstream lines(testing_support::FsckProblems(raw).value_or(""));
    for (std::string line; std::getline(lines, line);)
      EXPECT_TRUE(line.rfind("Reclaimed ", 0) == 0 || kHarmless.count(line)) << line;
    if (cut.code == 0) break;
  }
  EXPECT_GT(n, 40) << "fewer writes than the copy needs";
  EXPECT_LT(n, 200) << "the copy never completed";
}

// The dynamic store over the bytes of a disk made by qemu-img: reads of blocks it does not hold
// are zeros; a write allocates a block at the end of the file with the footer after it, the
// bitmap set and the table naming it, two barriers apart; a block's sectors with clear bits
// read as zeros and get their bits when written.
TEST_F(VhdTest, TheDynamicLayout) {
  ASSERT_EQ(
      RunTool("qemu-img", {"create", "-q", "-f", "vpc", "-o", "force_size=on", vhd, "8M"}).code, 0);
  const std::string made = testing_support::ReadHostFile(vhd);
  auto file = std::make_unique<dos::MemoryStore>(made);
  dos::MemoryStore* bytes = file.get();
  std::string problem;
  auto disk = dos::DynamicVhdStore::Open(std::move(file), std::nullopt, problem);
  ASSERT_TRUE(disk) << problem;
  EXPECT_EQ(disk->size(), 8u << 20);
  std::string read(4096, 'x');
  ASSERT_EQ(disk->Read(3 * kBlock - 2048, read.data(), read.size()), 0);
  EXPECT_EQ(read, std::string(4096, '\0'));

  ASSERT_EQ(disk->Write(kBlock + 1000, "written", 7), 0);
  const std::string& now = bytes->bytes();
  uint64_t start = made.size() - 512;  // the block goes where the footer was
  ASSERT_EQ(now.size(), made.size() + kBlockInFile);
  EXPECT_EQ(now.substr(now.size() - 512), made.substr(made.size() - 512));
  EXPECT_EQ(now.substr(0, 512), made.substr(0, 512));
  EXPECT_EQ(now.substr(start, 512), std::string(512, '\xFF'));
  EXPECT_EQ(now.substr(start + 512 + 1000, 7), "written");
  EXPECT_EQ(now.substr(start + 512, 1000), std::string(1000, '\0'));
  const auto* table = reinterpret_cast<const uint8_t*>(now.data()) + 1536;
  EXPECT_EQ(dos::VhdGet(table, 4), dos::kVhdUnallocated);
  EXPECT_EQ(dos::VhdGet(table + 4, 4), start / 512);
  EXPECT_EQ(bytes->flushes(), 2u);
  EXPECT_EQ(bytes->writes(), 4u);  // footer | data, bitmap | table

  // A second write into the block takes no allocation; one into the next block does.
  ASSERT_EQ(disk->Write(kBlock, "more", 4), 0);
  EXPECT_EQ(bytes->bytes().size(), made.size() + kBlockInFile);
  ASSERT_EQ(disk->Write(2 * kBlock - 2, "span", 4), 0);
  EXPECT_EQ(bytes->bytes().size(), made.size() + 2 * kBlockInFile);
  std::string span(4, '\0');
  ASSERT_EQ(disk->Read(2 * kBlock - 2, span.data(), span.size()), 0);
  EXPECT_EQ(span, "span");

  // Opened afresh with bit 1 of block 1 cleared (sector 1 not written, as some writers leave it).
  std::string changed = bytes->bytes();
  changed[start] = static_cast<char>(0xBF);
  changed[start + 512 + 512] = 'g';  // garbage in that sector
  auto again = std::make_unique<dos::MemoryStore>(changed);
  bytes = again.get();
  disk = dos::DynamicVhdStore::Open(std::move(again), std::nullopt, problem);
  ASSERT_TRUE(disk) << problem;
  std::string sector(512, 'x');
  ASSERT_EQ(disk->Read(kBlock + 512, sector.data(), sector.size()), 0);
  EXPECT_EQ(sector, std::string(512, '\0'));
  ASSERT_EQ(disk->Write(kBlock + 600, "bit", 3), 0);
  EXPECT_EQ(bytes->bytes()[start], '\xFF');
  EXPECT_EQ(bytes->bytes().substr(start + 1024, 512),
            std::string(88, '\0') + "bit" + std::string(421, '\0'));
  EXPECT_EQ(bytes->flushes(), 1u) << "the sector before its bit";
}

// Under `sync` an allocation keeps its order through power loss: the footer at the new end,
// a barrier, the block's data and its bitmap, a barrier, the table's sector.
TEST_F(VhdTest, UnderSyncAnAllocationHasItsBarriers) {
  Format({"-F", "16", "-s", "4"}, 16384);
  Convert("dynamic", vhd);
  uint64_t start = std::filesystem::file_size(vhd) - 512;
  host.WriteFile("NEW.DAT", std::string(5 << 19, 'n'));
  std::vector<std::string> trace = TracedCopy("X=" + vhd + ",sync", host, "pwrite64,fdatasync");
  std::string calls;
  static const std::regex written(R"(, \d+, (\d+)\) += \d+)");
  for (const std::string& line : trace) {
    std::smatch match;
    bool write = std::regex_search(line, match, written);
    calls += (write ? "W" + match[1].str() : std::string("F")) + " ";
  }
  std::string allocation = "W" + std::to_string(start + kBlockInFile) + " F W" +
                           std::to_string(start + 512) + " W" + std::to_string(start) + " F W1536 ";
  EXPECT_NE(calls.find(allocation), std::string::npos) << calls;
  Extract(vhd, raw);
  EXPECT_EQ(testing_support::FsckProblems(raw), std::nullopt);
}

// A partitioned disk in a dynamic VHD: its first FAT partition is the drive, as on a raw disk.
TEST_F(VhdTest, APartitionInADynamicDisk) {
  ASSERT_EQ(RunTool("truncate", {"-s", "8M", image}).code, 0);
  ASSERT_EQ(RunProgram("/bin/sh", {"-c", "sfdisk -q '" + image + "'"}, {},
                       "label: dos\nstart=2048, size=14336, type=6\n")
                .code,
            0);
  ASSERT_EQ(RunTool("mkfs.fat", {"-F", "16", "-s", "1", "--offset", "2048", image, "7168"}).code,
            0);
  Convert("dynamic", vhd);
  host.WriteFile("NEW.TXT", "in the partition\n");
  RunResult copy = Run("replix", {"H:\\NEW.TXT", "V:\\"}, vhd);
  EXPECT_EQ(copy.code, 0) << copy.err;
  Extract(vhd, raw);
  std::string part = raw + ".part";
  ASSERT_EQ(
      RunTool("dd", {"if=" + raw, "of=" + part, "skip=2048", "count=14336", "status=none"}).code,
      0);
  EXPECT_EQ(testing_support::FsckProblems(part), std::nullopt);
  EXPECT_EQ(Mdir(part), "::/NEW.TXT\n");
}

TEST_F(VhdTest, DamagedDynamicDisksAreRefused) {
  ASSERT_EQ(RunTool("qemu-img", {"create", "-q", "-f", "vpc", vhd, "8M"}).code, 0);
  const std::string made = testing_support::ReadHostFile(vhd);
  struct Case {
    size_t at;
    char value;
    std::string problem;
  } cases[] = {
      {512 + 40, 1, "a dynamic VHD disk whose header is damaged"},
      {1536 + 3, 0,
       "a dynamic VHD disk whose block table is damaged (block 0 lies outside the "
       "file or over another block)"},
  };
  for (const Case& c : cases) {
    std::string bytes = made;
    bytes[c.at] = c.value;
    std::string problem;
    EXPECT_FALSE(dos::DynamicVhdStore::Open(std::make_unique<dos::MemoryStore>(bytes), std::nullopt,
                                            problem));
    EXPECT_EQ(problem, c.problem);
  }
  // Both footers damaged.
  std::string bytes = made;
  bytes[70] = bytes[bytes.size() - 512 + 70] = 'z';
  std::string problem;
  EXPECT_FALSE(
      dos::DynamicVhdStore::Open(std::make_unique<dos::MemoryStore>(bytes), std::nullopt, problem));
  EXPECT_EQ(problem, "a dynamic VHD disk whose footer is damaged");
  // The copy at the start damaged: the footer at the end serves.
  bytes = made;
  bytes[70] = 'z';
  EXPECT_TRUE(
      dos::DynamicVhdStore::Open(std::make_unique<dos::MemoryStore>(bytes), std::nullopt, problem));
}

}  // namespace
}  // namespace fat_test
