// A fixed sequence of writes on an image drive, run by the interruption test in a process of
// its own, with the image failing every write from a chosen one on (TESSARY_FAULT).
// Usage: fat_scenario IMAGE. Exits 0 when every write reached the image, 1 when the fault
// stopped them, 77 when the fault hooks are not compiled in.

#include <cstdio>
#include <memory>
#include <string>

#include "platform/fat/image_drive.h"

// Without the fault hooks there is no scenario to run, and no use for its steps.
#ifdef TESSARY_FAULT_HOOKS
namespace {

// Once the fault strikes every call fails; the steps' statuses are dropped, since what the
// test checks is the image left behind.

void Write(dos::Drive& drive, const dos::DrivePath& path, size_t size, bool append = false,
           const std::string& longName = "") {
  std::unique_ptr<dos::DriveFile> file;
  int error = append ? drive.Open(path, dos::Access::kReadWrite, file)
                     : drive.CreateNamed(path, longName, 0, false, file);
  if (error) return;
  uint64_t position = 0;
  if (append) (void)file->Seek(0, dos::SeekOrigin::kEnd, position);
  std::string data(size, 'w');
  size_t done = 0;
  (void)file->Write(data.data(), data.size(), done);
  (void)file->Close();
}

void Truncate(dos::Drive& drive, const dos::DrivePath& path, int64_t length) {
  std::unique_ptr<dos::DriveFile> file;
  if (drive.Open(path, dos::Access::kReadWrite, file)) return;
  uint64_t position = 0;
  size_t done = 0;
  (void)file->Seek(length, dos::SeekOrigin::kStart, position);
  (void)file->Write("", 0, done);
  (void)file->Close();
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifndef TESSARY_FAULT_HOOKS
  (void)argc, (void)argv;
  return 77;
#else
  if (argc != 2) return 2;
  std::string problem;
  auto drive = dos::OpenImageDrive(argv[1], {}, problem);
  if (!drive) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 3;
  }
  Write(*drive, {"NEW.DAT"}, 9000);
  Write(*drive, {"OLD.DAT"}, 7000, true);
  (void)drive->MakeDirectory({"DIR"});
  for (int i = 0; i < 6; ++i) Write(*drive, {"DIR", "F" + std::to_string(i)}, 100);
  (void)drive->Rename({"NEW.DAT"}, {"DIR", "MOVED.DAT"});
  (void)drive->Rename({"OLD.DAT"}, {"KEPT.DAT"});
  // Long names: a directory's after MOVED.DAT in DIR, then a file's moved in after it, whose
  // four slots and entry run into a cluster that DIR grows by.
  (void)drive->MakeDirectoryNamed({"DIR", "COMMAN~1"}, "Commander Keen");
  (void)drive->SetAttributes({"DIR", "COMMAN~1"}, dos::kAttrHidden);
  Write(*drive, {"INSTAL~1.TXT"}, 700, false, "Installation Guide for Commander Keen 1.txt");
  (void)drive->Rename({"INSTAL~1.TXT"}, {"DIR", "INSTAL~1.TXT"});
  Truncate(*drive, {"KEPT.DAT"}, 1000);
  (void)drive->Delete({"ALONGN~1.TXT"});
  (void)drive->Delete({"DIR", "F3"});
  (void)drive->Delete({"DIR", "INSTAL~1.TXT"});
  (void)drive->MakeDirectory({"GONE"});
  (void)drive->RemoveDirectory({"GONE"});
  // Once the fault has struck no write succeeds: a last one tells whether it did, or else the
  // last write-back.
  int last = drive->SetAttributes({"KEPT.DAT"}, dos::kAttrReadOnly);
  return last == 0 && drive->Reset() == 0 ? 0 : 1;
#endif
}
