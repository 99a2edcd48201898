// Host files read ahead by worker threads: what a program reads, and how an open or a read
// fails, is what it would be without the read-ahead.

#include "platform/host/host_read_ahead.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/services/dos.h"
#include "platform/services/dos_error.h"
#include "platform/services/tests/platform_fixture.h"

namespace platform_test {
namespace {

namespace fs = std::filesystem;

using HostReadAheadTest = HostDriveTest;

// The whole file `path` read through the services in chunks, after reading it whole once and
// seeking back (as a verification does), or the text of the error that stopped it.
std::string ReadThrough(const std::string& path) {
  dos::Handle handle = -1;
  if (dos::OpenFile(path.c_str(), dos::Access::kRead, handle) != 0)
    return "open: " + std::string(dos::DosErrorText(dos::DosError()));
  std::string bytes;
  for (int pass = 0; pass < 2; ++pass) {
    uint64_t position = 0;
    EXPECT_EQ(dos::SeekFile(handle, 0, dos::SeekOrigin::kStart, position), 0);
    bytes.clear();
    char chunk[65520];
    size_t done = 0;
    do {
      if (dos::ReadFile(handle, chunk, sizeof chunk, done) != 0) {
        bytes = "read: " + std::string(dos::DosErrorText(dos::DosError()));
        break;
      }
      bytes.append(chunk, done);
    } while (done > 0);
  }
  EXPECT_EQ(dos::CloseFile(handle), 0);
  return bytes;
}

// The files of C:\`directory` as listed, each with its listed size.
std::vector<dos::ExpectedRead> Listed(const std::string& directory = "D") {
  std::vector<dos::ExpectedRead> files;
  dos::FindData data;
  std::string pattern = "C:\\" + directory + "\\*.*";
  for (int found = dos::FindFirst(pattern.c_str(), 0, data); found == 0;
       found = dos::FindNext(data))
    files.push_back({data.name, data.size});
  return files;
}

// What each of `files` of C:\`directory` reads as, in order.
std::vector<std::string> ReadEach(const std::vector<dos::ExpectedRead>& files,
                                  const std::string& directory = "D") {
  std::vector<std::string> read;
  for (const dos::ExpectedRead& file : files)
    read.push_back(ReadThrough("C:\\" + directory + "\\" + file.name));
  return read;
}

// Gives the workers the time to read what they were given (the verdict holds either way; it is
// only stronger once they have read).
void LetThemRead() {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST_F(HostReadAheadTest, FilesReadAheadReadAsTheyWouldOtherwise) {
  const std::vector<size_t> sizes = {0, 1, 4095, 4096, 65520, 70000, 3 << 20, 10, 5000};
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string bytes(sizes[i], '\0');
    for (size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>('a' + (b * 7 + i) % 26);
    dir.WriteFile("d/f" + std::to_string(i) + ".dat", bytes);
  }
  std::vector<dos::ExpectedRead> files = Listed();
  ASSERT_EQ(files.size(), sizes.size());
  // Grown and shrunk since the listing.
  dir.WriteFile("d/f7.dat", std::string(200000, 'g'));
  dir.WriteFile("d/f8.dat", "short");
  dos::ExpectReads("C:\\D\\", files);
  LetThemRead();
  for (const dos::ExpectedRead& file : files) {
    std::string host = "d/" + fs::path(file.name).stem().string() + ".dat";
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(ReadThrough("C:\\D\\" + file.name), testing_support::ReadHostFile(dir.path() / host))
        << file.name;
  }
}

// Each directory listed, then its files changed behind the listing's back: one gone, one a
// FIFO, one a directory.
TEST_F(HostReadAheadTest, AFileGoneOrUnreadableFailsAtItsTurnAsWithoutReadingAhead) {
  std::vector<std::vector<dos::ExpectedRead>> listed;
  for (const std::string directory : {"plain", "ahead"}) {
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
      dir.WriteFile(directory + "/" + name, name);
    std::string upper = directory == "plain" ? "PLAIN" : "AHEAD";
    listed.push_back(Listed(upper));
    fs::path at = dir.path() / directory;
    fs::remove(at / "b");
    fs::remove(at / "c");
    ASSERT_EQ(mkfifo((at / "c").c_str(), 0644), 0);
    fs::remove(at / "d");
    fs::create_directory(at / "d");
  }
  std::vector<std::string> plain = ReadEach(listed[0], "PLAIN");
  EXPECT_EQ(plain[0], "a");
  EXPECT_NE(plain[1], "b");
  EXPECT_EQ(plain[4], "e");
  dos::ExpectReads("C:\\AHEAD\\", listed[1]);
  LetThemRead();
  EXPECT_EQ(ReadEach(listed[1], "AHEAD"), plain);
}

TEST_F(HostReadAheadTest, AChangeOnTheDriveDropsWhatWasReadAhead) {
  for (const char* name : {"a", "b", "c", "d", "e"}) dir.WriteFile(std::string("d/") + name, name);
  std::vector<dos::ExpectedRead> files = Listed();
  dos::ExpectReads("C:\\D\\", files);
  LetThemRead();
  dos::Handle handle = -1;
  ASSERT_EQ(dos::CreateFile("C:\\D\\C", 0, handle), 0);
  size_t done = 0;
  ASSERT_EQ(dos::WriteFile(handle, "new", 3, done), 0);
  ASSERT_EQ(dos::CloseFile(handle), 0);
  EXPECT_EQ(ReadEach(files), (std::vector<std::string>{"a", "b", "new", "d", "e"}));
}

TEST_F(HostReadAheadTest, FilesPassedOverAreLetGo) {
  for (const char* name : {"a", "b", "c", "d", "e", "f"})
    dir.WriteFile(std::string("d/") + name, name);
  std::vector<dos::ExpectedRead> files = Listed();
  dos::ExpectReads("C:\\D\\", files);
  LetThemRead();
  EXPECT_EQ(ReadThrough("C:\\D\\D"), "d");
  EXPECT_EQ(ReadThrough("C:\\D\\F"), "f");
  // Read again, or before its place: as any file.
  EXPECT_EQ(ReadThrough("C:\\D\\D"), "d");
  EXPECT_EQ(ReadThrough("C:\\D\\A"), "a");
}

// Every entry of C:\`directory` with its attribute, size and stamp, hidden and system ones too.
std::string Listing(const std::string& directory) {
  std::string listing;
  dos::FindData data;
  std::string pattern = "C:\\" + directory + "\\*.*";
  for (int found = dos::FindFirst(pattern.c_str(), 0x37, data); found == 0;
       found = dos::FindNext(data))
    listing += std::string(data.name) + " " + std::to_string(data.attribute) + " " +
               std::to_string(data.size) + " " + std::to_string(data.date) + " " +
               std::to_string(data.time) + "\n";
  return listing;
}

// Once files are read ahead, the drive's listings look at the entries on the same workers: what
// they list is what a listing lists without them.
TEST_F(HostReadAheadTest, ListingsWhileReadingAheadListWhatTheyWouldOtherwise) {
  for (const char* name : {"a", "b", "c", "d", "e"}) dir.WriteFile(std::string("d/") + name, name);
  for (int i = 0; i < 40; ++i) {
    std::string name = "many/f" + std::to_string(i) + (i % 5 == 0 ? ".Long Name" : ".dat");
    dir.WriteFile(name, std::string(static_cast<size_t>(i), 'x'));
    fs::path path = dir.path() / name;
    std::string stored = i % 3 == 0 ? "0x2" : i % 3 == 1 ? "0x4" : "0x20";
    ASSERT_EQ(lsetxattr(path.c_str(), "user.DOSATTRIB", stored.data(), stored.size(), 0), 0);
    if (i % 4 == 0) fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove);
    if (i % 7 == 0) fs::create_directory(dir.path() / ("many/sub" + std::to_string(i)));
  }
  fs::create_symlink("f1.dat", dir.path() / "many/link.dat");
  std::string plain = Listing("MANY");
  ASSERT_EQ(Restart(), 0);
  dos::ExpectReads("C:\\D\\", Listed());
  EXPECT_EQ(Listing("MANY"), plain);
  EXPECT_EQ(ReadEach(Listed()), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

}  // namespace
}  // namespace platform_test
