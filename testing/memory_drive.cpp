/*
 * Serves a map of names and contents as a drive, and hands out open files that read straight from
 * the map's strings. Lookup, Open and GetAttributes turn a path into one joined key and search the
 * map with it. Every open file of a drive writes to the same ReadLog, so the reads of all files
 * share one count.
 */
#include "testing/memory_drive.h"

#include <algorithm>
#include <cstring>

#include "platform/process/process.h"
#include "platform/services/dos_error.h"
#include "platform/services/drive_table.h"

namespace testing_support {

namespace {

class MemoryFile : public dos::DriveFile {
 public:
  // Both are kept by reference, so the drive's map and the test's log must outlive the file.
  MemoryFile(const std::string& content, ReadLog& log) : content_(content), log_(log) {}

  int Read(void* buffer, size_t count, size_t& done) override {
    log_.requested.push_back(count);
    done = 0;
    // The read is logged before this test, so failAt 1 fails the first one and the default 0 fails
    // none. A failed read leaves the position alone.
    if (static_cast<int>(log_.requested.size()) == log_.failAt) return dos::kErrorReadFault;
    // The inner min stops the subtraction from wrapping when a seek went past the end: with 10
    // bytes, position 8 leaves 2 to read and position 12 leaves 0.
    done = std::min(count, content_.size() - std::min<size_t>(position_, content_.size()));
    std::memcpy(buffer, content_.data() + position_, done);
    position_ += done;
    return 0;
  }
  int Write(const void*, size_t, size_t& done) override {
    done = 0;
    return dos::kErrorAccessDenied;
  }
  int Seek(int64_t offset, dos::SeekOrigin origin, uint64_t& position) override {
    int64_t base = origin == dos::SeekOrigin::kStart     ? 0
                   : origin == dos::SeekOrigin::kCurrent ? static_cast<int64_t>(position_)
                                                         : static_cast<int64_t>(content_.size());
    if (base + offset < 0) return dos::kErrorSeek;
    position = position_ = static_cast<uint64_t>(base + offset);
    return 0;
  }
  int Length(uint64_t& length) override {
    length = content_.size();
    return 0;
  }
  int SetDateTime(uint16_t, uint16_t) override { return 0; }
  int Close() override { return 0; }

 private:
  const std::string& content_;
  ReadLog& log_;
  uint64_t position_ = 0;
};

std::string Joined(const dos::DrivePath& path) {
  std::string name;
  for (const std::string& part : path) name += (name.empty() ? "" : "\\") + part;
  return name;
}

}  // namespace

int MemoryDrive::ListDirectory(const dos::DrivePath& dir, std::vector<dos::DirEntry>& entries) {
  if (!dir.empty()) return dos::kErrorPathNotFound;
  entries.clear();
  for (const auto& [name, content] : files_)
    entries.push_back({name, 0x20, 0, 0, content.size(), {}});
  return 0;
}

int MemoryDrive::Lookup(const dos::DrivePath& path, dos::DirEntry& entry) {
  auto file = files_.find(Joined(path));
  // There are no subdirectories, so a missing path of several parts is reported as a missing
  // directory, a single name as a missing file.
  if (file == files_.end())
    return path.size() > 1 ? dos::kErrorPathNotFound : dos::kErrorFileNotFound;
  entry = {file->first, 0x20, 0, 0, file->second.size(), {}};
  return 0;
}

int MemoryDrive::Open(const dos::DrivePath& path, dos::Access,
                      std::unique_ptr<dos::DriveFile>& file) {
  auto found = files_.find(Joined(path));
  if (found == files_.end()) {
    return path.size() > 1 ? dos::kErrorPathNotFound : dos::kErrorFileNotFound;
  }
  file = std::make_unique<MemoryFile>(found->second, log_);
  return 0;
}

int MemoryDrive::GetAttributes(const dos::DrivePath& path, uint8_t& attribute) {
  if (path.empty()) return dos::kErrorPathNotFound;
  if (!files_.count(Joined(path))) return dos::kErrorFileNotFound;
  attribute = 0x20;
  return 0;
}

int MemoryDrive::FreeSpace(dos::DiskSpace& space) {
  space = {1, 0, 512, 1};
  return 0;
}

int StartWithMemoryDrive(std::map<std::string, std::string> files, ReadLog& log,
                         const dos::PlatformSettings& settings) {
  std::vector<dos::GivenDrive> drives;
  // Added by push_back because an initializer list would have to copy the unique_ptr.
  drives.push_back({'C', std::make_unique<MemoryDrive>(std::move(files), log), {}});
  return dos::StartPlatform(settings, std::move(drives));
}

}  // namespace testing_support
