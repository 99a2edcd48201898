// The names of a host directory as read and then changed by the program: the plain names they
// lead to, checked against a model of the directory through many additions and removals.

#include "platform/host/host_dir_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/host/host_names.h"

namespace {

// Each asked name leads to the one host name whose key it is, or to none where no name or
// several have that key.
void ExpectLookups(dos::DirectoryNames& names, const std::vector<std::string>& asked) {
  std::map<std::string, std::vector<std::string>> byKey;
  for (const std::string& host : names.hosts()) byKey[dos::HostNameKey(host)].push_back(host);
  for (const std::string& dosName : asked) {
    const std::vector<std::string>& model = byKey[dosName];
    const std::string* found = names.FindPlain(dosName);
    EXPECT_EQ(found ? *found : "", model.size() == 1 ? model[0] : "") << dosName;
  }
}

TEST(DirectoryNames, PlainNamesFollowEveryAdditionAndRemoval) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dir_names_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> asked;
  for (int i = 0; i < 600; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d.txt", i);
    std::ofstream(dir / name) << "x";
    asked.push_back(dos::HostNameKey(name));
  }
  // Names that share their key, and one that is no 8.3 name.
  for (const char* name : {"F0001.TXT", "F0002.TXT", "long file name.txt"})
    std::ofstream(dir / name);
  asked.push_back("LONG FILE NAME.TXT");
  asked.push_back("MISSING.TXT");
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  dos::DirectoryNames names;
  ASSERT_TRUE(names.Read(fd));
  close(fd);
  std::filesystem::remove_all(dir);
  ExpectLookups(names, asked);
  // Removals leave gaps the lookups must pass; a shared key becomes plain once one goes; names
  // added later, also sharing keys, grow the index.
  for (int i = 0; i < 600; i += 3) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d.txt", i);
    names.Remove(name);
  }
  names.Remove("F0002.TXT");
  ExpectLookups(names, asked);
  for (int i = 0; i < 1200; i += 2) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.TXT", i);
    names.Add(name, DT_REG);
    asked.push_back(name);
  }
  ExpectLookups(names, asked);
  for (int i = 0; i < 1200; i += 4) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.TXT", i);
    names.Remove(name);
  }
  ExpectLookups(names, asked);
}

}  // namespace
