#pragma once

// A read-only drive in memory for the tests of what lies above the DOS services: it holds the
// files a test gives it at its root, logs the size of every read and fails one on request.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/drive.h"
#include "platform/services/platform_settings.h"

namespace testing_support {

/// What a MemoryDrive's reads did, and the read (counted from 1) that is to fail.
struct ReadLog {
  std::vector<size_t> requested;
  int failAt = 0;
};

class MemoryDrive : public dos::Drive {
 public:
  explicit MemoryDrive(std::map<std::string, std::string> files, ReadLog& log)
      : files_(std::move(files)), log_(log) {}

  [[nodiscard]] int ListDirectory(const dos::DrivePath&, std::vector<dos::DirEntry>&) override;
  [[nodiscard]] int Lookup(const dos::DrivePath& path, dos::DirEntry& entry) override;
  [[nodiscard]] int Open(const dos::DrivePath& path, dos::Access access,
                         std::unique_ptr<dos::DriveFile>& file) override;
  [[nodiscard]] int Create(const dos::DrivePath&, uint8_t, bool,
                           std::unique_ptr<dos::DriveFile>&) override {
    return dos::kErrorWriteProtect;
  }
  [[nodiscard]] int Delete(const dos::DrivePath&) override { return dos::kErrorWriteProtect; }
  [[nodiscard]] int Rename(const dos::DrivePath&, const dos::DrivePath&) override {
    return dos::kErrorWriteProtect;
  }
  [[nodiscard]] int MakeDirectory(const dos::DrivePath&) override {
    return dos::kErrorWriteProtect;
  }
  [[nodiscard]] int RemoveDirectory(const dos::DrivePath&) override {
    return dos::kErrorWriteProtect;
  }
  [[nodiscard]] int GetAttributes(const dos::DrivePath& path, uint8_t& attribute) override;
  [[nodiscard]] int SetAttributes(const dos::DrivePath&, uint8_t) override {
    return dos::kErrorWriteProtect;
  }
  [[nodiscard]] int FreeSpace(dos::DiskSpace& space) override;

 private:
  std::map<std::string, std::string> files_;
  ReadLog& log_;
};

/// Starts the platform in this process with `settings` and C: a MemoryDrive holding `files`
/// (names upper case at the root) as its only drive, the current one; StartPlatform's result.
[[nodiscard]] int StartWithMemoryDrive(std::map<std::string, std::string> files, ReadLog& log,
                                       const dos::PlatformSettings& settings = {});

}  // namespace testing_support
