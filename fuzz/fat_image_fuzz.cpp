// Mounts arbitrary bytes as a disk image, lists and reads everything on it, then writes a
// little: the drive must neither crash, hang, nor touch bytes outside the image.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/image_drive.h"

namespace {

constexpr size_t kMaxRead = 256 * 1024;
constexpr int kMaxDepth = 6;
constexpr int kMaxDirectories = 64;

std::string ScratchImage() {
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(dir) + "/tessary-fuzz-" + std::to_string(getpid()) + ".img";
}

void ReadFile(dos::Drive& drive, const dos::DrivePath& path) {
  std::unique_ptr<dos::DriveFile> file;
  if (drive.Open(path, dos::Access::kRead, file) != 0) return;
  std::vector<uint8_t> buffer(32768);
  size_t total = 0, done = 0;
  while (total < kMaxRead && file->Read(buffer.data(), buffer.size(), done) == 0 && done > 0)
    total += done;
  uint64_t position = 0;
  file->Seek(-1, dos::SeekOrigin::kEnd, position);
  file->Read(buffer.data(), 1, done);
  file->Close();
}

void Walk(dos::Drive& drive, const dos::DrivePath& dir, int depth, int& directories) {
  std::vector<dos::DirEntry> entries;
  if (++directories > kMaxDirectories || drive.ListDirectory(dir, entries) != 0) return;
  for (const dos::DirEntry& entry : entries) {
    if (entry.name == "." || entry.name == ".." || (entry.attribute & dos::kAttrVolume)) continue;
    dos::DrivePath path = dir;
    path.push_back(entry.name);
    dos::DirEntry found;
    drive.Lookup(path, found);
    uint8_t attribute = 0;
    drive.GetAttributes(path, attribute);
    if (!(entry.attribute & dos::kAttrDirectory)) {
      ReadFile(drive, path);
    } else if (depth < kMaxDepth) {
      Walk(drive, path, depth + 1, directories);
    }
  }
}

void Write(dos::Drive& drive, const dos::DrivePath& path, size_t bytes) {
  std::unique_ptr<dos::DriveFile> file;
  if (drive.Create(path, 0, false, file) != 0) return;
  std::vector<uint8_t> data(bytes, 0x5A);
  size_t done = 0;
  file->Write(data.data(), data.size(), done);
  file->Close();
}

void Change(dos::Drive& drive) {
  std::vector<dos::DirEntry> entries;
  if (drive.ListDirectory({}, entries) == 0) {
    for (const dos::DirEntry& entry : entries) {
      if (entry.attribute & (dos::kAttrDirectory | dos::kAttrVolume)) continue;
      std::unique_ptr<dos::DriveFile> file;
      if (drive.Open({entry.name}, dos::Access::kReadWrite, file) != 0) continue;
      uint64_t position = 0;
      size_t done = 0;
      file->Seek(0, dos::SeekOrigin::kEnd, position);
      file->Write("more", 4, done);
      file->Seek(1, dos::SeekOrigin::kStart, position);
      file->Write("", 0, done);
      file->Close();
      drive.Rename({entry.name}, {"RENAMED.X"});
      drive.Delete({"RENAMED.X"});
      break;
    }
  }
  Write(drive, {"FUZZ.TXT"}, 3000);
  drive.MakeDirectory({"FUZZDIR"});
  Write(drive, {"FUZZDIR", "INNER.TXT"}, 100);
  drive.Rename({"FUZZ.TXT"}, {"FUZZDIR", "MOVED.TXT"});
  drive.SetAttributes({"FUZZDIR", "MOVED.TXT"}, dos::kAttrReadOnly);
  drive.Delete({"FUZZDIR", "INNER.TXT"});
  drive.RemoveDirectory({"FUZZDIR"});
  std::vector<uint8_t> sector(4096);
  drive.ReadSectors(0, 1, sector.data(), dos::DiskForm::kLarge);
  drive.WriteSectors(1, 1, sector.data(), dos::DiskForm::kLarge);
  dos::DiskSpace space;
  drive.FreeSpace(space);
  drive.Flush();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string image = ScratchImage();
  int fd = open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (!written) std::abort();
  std::string problem;
  std::unique_ptr<dos::Drive> drive = dos::OpenImageDrive(image, {}, problem);
  if (!drive) return 0;
  int directories = 0;
  Walk(*drive, {}, 0, directories);
  Change(*drive);
  directories = 0;
  Walk(*drive, {}, 0, directories);
  return 0;
}
