#pragma once

// Helpers for the image drive tests: images made by mkfs.fat and mtools in a temporary
// directory, mounted through OpenImageDrive, and files moved through the drive interface.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/fat/fat_geometry.h"
#include "platform/services/drive.h"
#include "testing/test_drive.h"

namespace fat_test {

/// A temporary directory with one image file in it.
class ImageTest : public ::testing::Test {
 protected:
  /// Makes the image with mkfs.fat and `args` (before the file name) and `kib` KiB.
  void Format(const std::vector<std::string>& args, int kib);
  /// Runs an mtools program on the image (long names allowed).
  testing_support::RunResult Mtools(const std::string& tool, std::vector<std::string> args);
  /// Mounts the image; fails the test when it cannot.
  std::unique_ptr<dos::Drive> Mount();
  /// The image's bytes.
  std::string Bytes() const { return testing_support::ReadHostFile(image); }
  void WriteBytes(const std::string& bytes) const;
  /// The image's layout as its boot sector gives it; a test failure when it gives none.
  dos::FatGeometry Geometry() const;

  testing_support::TempDir dir;
  std::string image = (dir.path() / "disk.img").string();
};

/// The lines that strace writes for the system call `call` (or the calls of a list such as
/// "pwrite64,fdatasync", in the order made) while REPLIX copies the .DAT files of `files`
/// (drive H:) into the root of X:, `drive` being X's TESSARY_DRIVES entry.
std::vector<std::string> TracedCopy(const std::string& drive, const testing_support::TempDir& files,
                                    const std::string& call);

/// The layout that the boot sector at the start of `bytes` gives; a test failure when it gives
/// none.
dos::FatGeometry GeometryOf(const std::string& bytes);

/// `text` cut at `\` into drive path components.
dos::DrivePath Path(const std::string& text);

/// Creates `path` with `content` through the drive; returns the first failing call's error.
int WriteWhole(dos::Drive& drive, const std::string& path, const std::string& content);

/// The content of `path` read through the drive ("<error N>" when a call fails).
std::string ReadWhole(dos::Drive& drive, const std::string& path);

/// The names ListDirectory gives for `dir`, in order.
std::vector<std::string> Names(dos::Drive& drive, const std::string& dir);

}  // namespace fat_test
