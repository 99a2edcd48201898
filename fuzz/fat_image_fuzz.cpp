// Mounts arbitrary bytes as a disk image, lists and reads everything on it, then writes a
// little: the drive must neither crash, hang, nor touch bytes outside the image. Then the
// image is drive C: of the DOS services for a delete, a copy into it and RELOKA's move of a
// directory with its own sector writes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mover/reloka.h"
#include "platform/fat/image_drive.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "platform/services/drive_table.h"

namespace {

constexpr size_t kMaxRead = 256 * 1024;
constexpr int kMaxDepth = 6;
constexpr int kMaxDirectories = 64;

// The drive calls below answer a damaged image as they see fit; the target looks for crashes
// and for bytes written outside the image, not for refusals, so their statuses are dropped.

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
  (void)file->Seek(-1, dos::SeekOrigin::kEnd, position);
  (void)file->Read(buffer.data(), 1, done);
  (void)file->Close();
}

void Walk(dos::Drive& drive, const dos::DrivePath& dir, int depth, int& directories) {
  std::vector<dos::DirEntry> entries;
  if (++directories > kMaxDirectories || drive.ListDirectory(dir, entries) != 0) return;
  for (const dos::DirEntry& entry : entries) {
    if (entry.name == "." || entry.name == ".." || (entry.attribute & dos::kAttrVolume)) continue;
    dos::DrivePath path = dir;
    path.push_back(entry.name);
    dos::DirEntry found;
    (void)drive.Lookup(path, found);
    uint8_t attribute = 0;
    (void)drive.GetAttributes(path, attribute);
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
  (void)file->Write(data.data(), data.size(), done);
  (void)file->Close();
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
      (void)file->Seek(0, dos::SeekOrigin::kEnd, position);
      (void)file->Write("more", 4, done);
      (void)file->Seek(1, dos::SeekOrigin::kStart, position);
      (void)file->Write("", 0, done);
      (void)file->Close();
      (void)drive.Rename({entry.name}, {"RENAMED.X"});
      (void)drive.Delete({"RENAMED.X"});
      break;
    }
  }
  Write(drive, {"FUZZ.TXT"}, 3000);
  (void)drive.MakeDirectory({"FUZZDIR"});
  Write(drive, {"FUZZDIR", "INNER.TXT"}, 100);
  (void)drive.Rename({"FUZZ.TXT"}, {"FUZZDIR", "MOVED.TXT"});
  (void)drive.SetAttributes({"FUZZDIR", "MOVED.TXT"}, dos::kAttrReadOnly);
  (void)drive.Delete({"FUZZDIR", "INNER.TXT"});
  (void)drive.RemoveDirectory({"FUZZDIR"});
  std::vector<uint8_t> sector(4096);
  (void)drive.ReadSectors(0, 1, sector.data(), dos::DiskForm::kLarge);
  (void)drive.WriteSectors(1, 1, sector.data(), dos::DiskForm::kLarge);
  dos::DiskSpace space;
  (void)drive.FreeSpace(space);
  (void)drive.Reset();
}

/// The first entry of the root with all of `wanted` and none of `unwanted` attribute bits.
std::string FirstRootEntry(uint8_t wanted, uint8_t unwanted) {
  dos::FindData found;
  uint8_t mask = dos::kAttrDirectory | dos::kAttrHidden | dos::kAttrSystem;
  for (int result = dos::FindFirst("C:\\*.*", mask, found); result == 0;
       result = dos::FindNext(found)) {
    std::string name = found.name;
    if (name == "." || name == "..") continue;
    if ((found.attribute & wanted) == wanted && !(found.attribute & unwanted)) return name;
  }
  return "";
}

/// What ZAPF and REPLIX ask of the DOS services: a delete, and a file copied in.
void DeleteAndCopy() {
  std::string victim = FirstRootEntry(0, dos::kAttrDirectory | dos::kAttrReadOnly);
  if (!victim.empty()) (void)dos::DeleteFile(("C:\\" + victim).c_str());
  dos::Handle handle;
  if (dos::CreateFile("C:\\COPIED.DAT", 0, handle) != 0) return;
  std::vector<uint8_t> data(5000, 0xA5);
  size_t done = 0;
  (void)dos::WriteFile(handle, data.data(), data.size(), done);
  (void)dos::SetFileDateTime(handle, 0x2A21, 0x6000);
  (void)dos::CloseFile(handle);
}

int MoveBody(int, char**) {
  DeleteAndCopy();
  (void)dos::MakeDirectory("C:\\TARGET");
  std::string tree = FirstRootEntry(dos::kAttrDirectory, 0);
  if (tree.empty() || tree == "TARGET") tree = "FUZZDIR";
  (void)dos::MakeDirectory(("C:\\" + tree).c_str());
  (void)dos::MakeDirectory(("C:\\" + tree + "\\SUB").c_str());
  std::string source = "C:\\" + tree;
  char program[] = "reloka", nolist[] = "/NOLIST", destination[] = "C:\\TARGET\\MOVED";
  char* argv[] = {program, source.data(), destination, nolist, nullptr};
  return RelokaMain(4, argv);
}

/// The image as drive C: of the whole platform, worked on as the programs do.
void RunPrograms(const std::string& image) {
  static const bool configured = [&] {
    setenv("TESSARY_DRIVES", ("C=" + image).c_str(), 1);
    setenv("TESSARY_CURRENT", "C:\\", 1);
    return true;
  }();
  (void)configured;
  char program[] = "reloka";
  char* argv[] = {program, nullptr};
  // Any exit code is a fair answer to a damaged image.
  (void)dos::RunMain(1, argv, MoveBody);
  // Closed now, so that nothing of this image reaches the next input's image later.
  dos::Platform().drives[2].drive.reset();
}

off_t FileSize(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string image = ScratchImage();
  static const bool removedAtExit = std::atexit([] { unlink(image.c_str()); }) == 0;
  (void)removedAtExit;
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
  drive.reset();
  RunPrograms(image);
  // Every write stays inside the image: it never grows.
  if (FileSize(image) != static_cast<off_t>(size)) std::abort();
  return 0;
}
