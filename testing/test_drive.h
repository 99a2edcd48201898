#pragma once

// Test support: a drive of one kind (a host directory, a FAT12 floppy image, a FAT16 or a
// FAT32 image) in a temporary directory, populated and read back by DOS path without going
// through the programs under test. Image drives are made by mkfs.fat and reached with mtools; host
// drives are plain files with their DOS attributes in the extended attribute user.DOSATTRIB.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/services/dos_time.h"
#include "testing/program_run.h"

namespace testing_support {

/// The kinds of drive that integration tests run on.
enum class DriveKind { kHost, kFat12, kFat16, kFat32 };

/// Every drive kind, for INSTANTIATE_TEST_SUITE_P.
std::vector<DriveKind> AllDriveKinds();

/// A name for a test parameter: "Host", "Fat12", "Fat16", "Fat32".
std::string DriveKindName(DriveKind kind);

/// Shows a drive kind by its name in test listings.
inline void PrintTo(DriveKind kind, std::ostream* out) {
  *out << DriveKindName(kind);
}

/// A DOS date and time as one value: the date in the high 16 bits, the time in the low ones.
uint32_t DosStamp(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

/// The stamp that files and directories get unless a test gives one: 11 January 1993, 12:00.
inline constexpr uint32_t kDefaultStamp =
    uint32_t{dos::MakeDosDate(1993, 1, 11)} << 16 | dos::MakeDosTime(12, 0, 0);

/// A drive in a fresh temporary directory, removed with the object.
class TestDrive {
 public:
  explicit TestDrive(DriveKind kind, char letter = 'C');
  TestDrive(const TestDrive&) = delete;
  TestDrive& operator=(const TestDrive&) = delete;

  DriveKind kind() const { return kind_; }
  bool IsImage() const { return kind_ != DriveKind::kHost; }
  char letter() const { return letter_; }
  /// The image file, or the host directory that is the drive's root.
  const std::string& HostPath() const { return hostPath_; }
  /// The TESSARY_DRIVES entry for this drive: "C=/tmp/tessary-x/drive.img".
  std::string DrivesEntry() const;
  /// An environment with TESSARY_DRIVES set to this drive alone.
  std::map<std::string, std::string> Environment() const;
  /// The temporary directory that holds the drive, for a test's other host files.
  const TempDir& Scratch() const { return scratch_; }

  /// Writes a file (parent directories are made as needed with the default stamp). `path` is a
  /// DOS path from the root, with or without "X:\" in front.
  void AddFile(const std::string& path, const std::string& content, uint8_t attribute = 0x20,
               uint32_t stamp = kDefaultStamp);
  /// Makes a directory (and missing parents) with the given attribute bits (D is implied).
  void AddDirectory(const std::string& path, uint8_t attribute = 0, uint32_t stamp = kDefaultStamp);
  /// Sets the volume label of an image drive (host drives have none).
  void SetLabel(const std::string& label);

  /// True when a file or directory exists at `path`.
  bool Exists(const std::string& path) const;
  /// The whole content of a file; throws when it cannot be read.
  std::string ReadFile(const std::string& path) const;
  /// The attribute byte of a file or directory (D included for directories).
  uint8_t Attributes(const std::string& path) const;
  /// The DOS date and time of a file or directory (as DosStamp gives it).
  uint32_t Stamp(const std::string& path) const;
  /// The names in a directory, upper case, sorted, without "." and ".."; a directory's name
  /// ends with '\'.
  std::vector<std::string> List(const std::string& dir = "") const;

  /// For an image: the clusters of the chain of `path`, in order.
  std::vector<uint32_t> Clusters(const std::string& path) const;
  /// For an image: sets the FAT entry of `cluster` to `value` in every FAT copy (a damage on
  /// purpose).
  void SetFatEntry(uint32_t cluster, uint32_t value) const;
  /// For an image: replaces the one occurrence of `from` in its bytes by `to`, of the same
  /// length (a directory entry damaged on purpose).
  void PatchImage(const std::string& from, const std::string& to) const;

  /// For an image: what `fsck.fat -n` complains about, nothing when it finds it clean. Always
  /// nothing for a host drive.
  std::optional<std::string> Problems() const;

 private:
  std::string HostFileOf(const std::string& path) const;
  std::string ImagePath(const std::string& path) const;
  void ApplyHostDirectoryStamps() const;
  void ExtractFromImage(const std::string& path, const std::string& target) const;

  DriveKind kind_;
  char letter_;
  TempDir scratch_;
  std::string hostPath_;
  std::vector<std::pair<std::string, uint32_t>> hostDirectoryStamps_;
};

/// Runs a host tool found in PATH (or /usr/sbin, /sbin) with `args`; throws when it is not
/// installed.
RunResult RunTool(const std::string& tool, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {});

/// What `fsck.fat -n` complains about in the image at `path`; nothing when it is clean.
std::optional<std::string> FsckProblems(const std::string& path);

/// The environment for mtools on images that no configuration file describes.
std::map<std::string, std::string> MtoolsEnvironment();

}  // namespace testing_support
