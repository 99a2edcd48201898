#include "platform/fat/disk_container.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/fat/vhd_format.h"
#include "platform/services/byte_order.h"

namespace dos {

namespace {

constexpr size_t kHeaderBytes = 4096;  // a VMDK descriptor's extent lines come in its first lines
constexpr std::string_view kNbdDevice = "/dev/nbd0";

bool Starts(std::string_view bytes, std::string_view magic, size_t at = 0) {
  return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
}

// The path as a shell reads it back: quoted where it holds more than plain characters.
std::string ShellWord(const std::string& path) {
  bool plain = std::all_of(path.begin(), path.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-+,:=@%", c);
  });
  if (plain && !path.empty()) return path;
  std::string out = "'";
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ThroughNbd(const std::string& format, const std::string& path) {
  return format + ": connect it as a block device (qemu-nbd --connect=" + std::string(kNbdDevice) +
         " " + ShellWord(path) + ") and name " + std::string(kNbdDevice) + " as the drive";
}

std::string VhdOfType(uint32_t type, const std::string& path) {
  if (type == kVhdDifferencing)
    return ThroughNbd("a differencing VHD disk (only the changes to its parent disk)", path);
  return ThroughNbd("a VHD disk of disk type " + std::to_string(type), path);
}

// A descriptor whose one extent is a flat file from its start names a raw disk: that file.
std::string FlatExtent(std::string_view text) {
  std::string extent;
  int extents = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!Starts(line, "RW ") && !Starts(line, "RDONLY ")) continue;
    ++extents;
    size_t open = line.find('"'), close = line.rfind('"');
    bool flat = line.find(" FLAT ") != std::string_view::npos && open < close;
    if (!flat || line.substr(close + 1) != " 0") continue;
    extent = std::string(line.substr(open + 1, close - open - 1));
  }
  return extents == 1 ? extent : "";
}

std::string VmdkDescriptor(std::string_view text, const std::string& path) {
  std::string extent = FlatExtent(text);
  if (extent.empty()) return ThroughNbd("a VMDK disk descriptor", path);
  return "a VMDK disk descriptor: its disk is the raw file " + extent +
         " beside it; name that file as the drive";
}

// The format that `header` (the first bytes of the file) begins with, or "".
std::string HeaderFormat(std::string_view header, const std::string& path) {
  if (Starts(header, "QFI\xFB")) {
    bool first =
        header.size() >= 8 && LoadBe32(reinterpret_cast<const uint8_t*>(header.data()) + 4) == 1;
    return ThroughNbd(first ? "a qcow disk" : "a qcow2 disk", path);
  }
  if (Starts(header, "KDMV")) return ThroughNbd("a VMDK disk (sparse)", path);
  if (Starts(header, "COWD")) return ThroughNbd("a VMDK disk (ESX sparse)", path);
  if (Starts(header, "# Disk DescriptorFile")) return VmdkDescriptor(header, path);
  if (Starts(header, "\x7F\x10\xDA\xBE", 0x40)) return ThroughNbd("a VDI disk", path);
  if (Starts(header, "vhdxfile")) return ThroughNbd("a VHDX disk", path);
  if (Starts(header, std::string_view("QED\0", 4))) return ThroughNbd("a QED disk", path);
  if (Starts(header, "WithoutFreeSpace") || Starts(header, "WithouFreSpacExt"))
    return ThroughNbd("a Parallels disk", path);
  return "";
}

// What the VHD footer `footer` (at the end or its copy at offset 0) says of the disk.
DiskContainer VhdContainer(const uint8_t* footer, const std::string& path, std::string& problem) {
  uint32_t type = LoadBe32(footer + kVhdDiskType);
  if (type == kVhdFixed) return DiskContainer::kFixedVhd;
  if (type == kVhdDynamic) return DiskContainer::kDynamicVhd;
  problem = VhdOfType(type, path);
  return DiskContainer::kRefused;
}

}  // namespace

DiskContainer RecogniseDiskContainer(const ByteStore& store, const std::string& path,
                                     std::string& problem) {
  std::string header(static_cast<size_t>(std::min<uint64_t>(kHeaderBytes, store.size())), '\0');
  if (store.Read(0, header.data(), header.size()) != 0) return DiskContainer::kRaw;
  problem = HeaderFormat(header, path);
  if (!problem.empty()) return DiskContainer::kRefused;
  // A dynamic or differencing VHD starts with a copy of its footer; a fixed one has it only
  // at the end.
  const auto* first = reinterpret_cast<const uint8_t*>(header.data());
  bool copy = Starts(header, kVhdCookie) && header.size() >= kVhdFooterBytes &&
              LoadBe32(first + kVhdDiskType) != kVhdFixed;
  if (copy) return VhdContainer(first, path, problem);
  if (store.size() < 2 * kVhdFooterBytes) return DiskContainer::kRaw;
  uint8_t footer[kVhdFooterBytes];
  if (store.Read(store.size() - sizeof footer, footer, sizeof footer) != 0)
    return DiskContainer::kRaw;
  if (std::memcmp(footer, kVhdCookie.data(), kVhdCookie.size()) != 0) return DiskContainer::kRaw;
  return VhdContainer(footer, path, problem);
}

}  // namespace dos
