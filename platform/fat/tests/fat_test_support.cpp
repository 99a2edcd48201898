/*
 * Builds FAT images with outside tools and works on them through the drive code, so that each side
 * can check the other's result. ImageTest's methods share one image file, which Format must create
 * before the others use it. The free helpers take a mounted drive and backslash-separated paths,
 * which Path splits into the parts the drive calls expect.
 */
#include "platform/fat/tests/fat_test_support.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/fat/image_drive.h"
#include "testing/traced_run.h"

namespace fat_test {

using testing_support::RunTool;

// The size is in KiB, so 40960 makes a 40 MiB image. A failed ASSERT leaves only this function:
// callers must check HasFailure before going on.
void ImageTest::Format(const std::vector<std::string>& args, int kib) {
  std::vector<std::string> all{"-C"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back(image);
  all.push_back(std::to_string(kib));
  auto result = RunTool("mkfs.fat", all);
  ASSERT_EQ(result.code, 0) << result.err;
}

testing_support::RunResult ImageTest::Mtools(const std::string& tool,
                                             std::vector<std::string> args) {
  args.insert(args.begin(), {"-i", image});
  // An empty configuration in place of the user's own keeps the result the same on every machine.
  return RunTool(tool, args, {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", "/dev/null"}});
}

std::unique_ptr<dos::Drive> ImageTest::Mount() {
  std::string problem;
  auto drive = dos::OpenImageDrive(image, {}, problem);
  EXPECT_TRUE(drive) << problem;
  return drive;
}

void ImageTest::WriteBytes(const std::string& bytes) const {
  // The temporary stream closes at the end of the statement, so the bytes are flushed before the
  // image is opened again.
  std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
}

dos::FatGeometry ImageTest::Geometry() const {
  return GeometryOf(Bytes());
}

// Needs at least 512 bytes, since the parser is handed that length unchecked.
dos::FatGeometry GeometryOf(const std::string& bytes) {
  dos::FatGeometry geometry;
  EXPECT_EQ(dos::ParseBootSector(reinterpret_cast<const uint8_t*>(bytes.data()), 512, geometry),
            "");
  return geometry;
}

// The drive text must define X:, the copy's target.
std::vector<std::string> TracedCopy(const std::string& drive, const testing_support::TempDir& files,
                                    const std::string& call) {
  auto traced = testing_support::RunTraced(
      "replix", {"H:\\*.DAT", "X:\\", "/NOLIST"},
      {{"TESSARY_DRIVES", drive + ";H=" + files.path().string()}}, "trace=" + call);
  EXPECT_EQ(traced.run.code, 0) << traced.run.err;
  std::vector<std::string> lines;
  std::vector<std::string> calls;
  std::stringstream list(call);
  // With the parenthesis, "write" doesn't pick up "writev(" lines.
  for (std::string one; std::getline(list, one, ',');) calls.push_back(one + "(");
  for (const std::string& line : traced.lines)
    if (std::any_of(calls.begin(), calls.end(),
                    [&](const std::string& one) { return line.find(one) != std::string::npos; }))
      lines.push_back(line);
  return lines;
}

dos::DrivePath Path(const std::string& text) {
  dos::DrivePath path;
  std::string part;
  // The added backslash ends the last part; empty parts are dropped, so "\\DIR\\F1" gives DIR and
  // F1.
  for (char c : text + "\\") {
    if (c != '\\') {
      part += c;
    } else if (!part.empty()) {
      path.push_back(part);
      part.clear();
    }
  }
  return path;
}

int WriteWhole(dos::Drive& drive, const std::string& path, const std::string& content) {
  std::unique_ptr<dos::DriveFile> file;
  if (int error = drive.Create(Path(path), 0, false, file)) return error;
  size_t done = 0;
  if (int error = file->Write(content.data(), content.size(), done)) return error;
  // A short write can come with status 0.
  if (done != content.size()) return dos::kErrorDiskFull;
  return file->Close();
}

std::string ReadWhole(dos::Drive& drive, const std::string& path) {
  std::unique_ptr<dos::DriveFile> file;
  if (int error = drive.Open(Path(path), dos::Access::kRead, file))
    return "<error " + std::to_string(error) + ">";
  std::string content;
  char buffer[7000];
  // Each pass appends what the previous read delivered; a read of 0 bytes ends the file.
  for (size_t done = 0;; content.append(buffer, done)) {
    if (int error = file->Read(buffer, sizeof buffer, done))
      return "<error " + std::to_string(error) + ">";
    if (done == 0) break;
  }
  return content;
}

std::vector<std::string> Names(dos::Drive& drive, const std::string& dir) {
  std::vector<dos::DirEntry> entries;
  EXPECT_EQ(drive.ListDirectory(Path(dir), entries), 0) << dir;
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

}  // namespace fat_test
