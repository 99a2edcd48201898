// Host-directory drives through the DOS services: names and aliases, attributes, DOS's
// refusals, the root boundary, files and their dates.

#include "platform/host/host_drive.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/services/dos.h"
#include "platform/services/dos_error.h"
#include "platform/services/dos_name.h"
#include "platform/services/dos_time.h"
#include "platform/services/tests/platform_fixture.h"

namespace platform_test {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadHostFile;

// The value is read from the entry itself, a link not being followed. Failure of the read, a
// missing attribute among them, gives the empty text, so an expected "" means that nothing is
// stored. The length goes into the string, so zero bytes inside a value survive.
std::string Xattr(const fs::path& path) {
  char value[256];
  ssize_t length = lgetxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
  return length < 0 ? "" : std::string(value, static_cast<size_t>(length));
}

// The size goes along with the data, so values that hold zero bytes are stored whole. An existing
// value is replaced. A failed assertion here ends only this helper, and the calling test runs on.
void SetXattr(const fs::path& path, const std::string& value) {
  ASSERT_EQ(lsetxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0), 0);
}

// The start value has every bit set, which no test expects, so a call that fails without storing
// anything cannot pass for a right answer. EXPECT is used because ASSERT cannot stand in a
// function that returns a value.
uint8_t AttributesOf(const char* path) {
  uint8_t attribute = 0xFF;
  EXPECT_EQ(dos::GetAttributes(path, attribute), 0) << path;
  return attribute;
}

// The call's result and, for a failure, the text of the error it recorded.
std::string Outcome(int result) {
  // The call under test has run by the time this body starts, being its argument, so the error
  // read here is the one it left. Another DOS call in between could replace it.
  return result == 0 ? "ok" : dos::DosErrorText(dos::DosError());
}

using HostNaming = HostDriveTest;

// The alias takes six letters of the name without its space, a tail, and three letters of the
// extension: "Long File.text" gives LONGFI~1.TEX. Directories, the two dots included, need bit
// 0x10 in the mask, and the root shows no dots even when that bit is set.
TEST_F(HostNaming, ListingShowsPlainNamesAliasesAndDotsBelowTheRoot) {
  dir.WriteFile("readme.txt", "r");
  dir.WriteFile("Long File.text", "l");
  dir.WriteFile("sub/Mixed.Txt", "m");
  EXPECT_EQ(Find("C:\\*.*"), "LONGFI~1.TEX README.TXT");
  EXPECT_EQ(Find("C:\\*.*", 0x37), "LONGFI~1.TEX README.TXT SUB");
  EXPECT_EQ(Find("C:\\SUB\\*.*"), "MIXED.TXT");
  EXPECT_EQ(Find("C:\\SUB\\*.*", 0x10), ". .. MIXED.TXT");
}

// A long name is reported only where the host name tells more than the DOS name does. All lower
// case (readme.txt) and all upper case (NOTES.TXT) count as telling nothing more, while the mixed
// case of Mixed.Txt does. The accented letters become single upper-case bytes in the DOS name, so
// each counts as one of the six letters before the tail, and the extension is what follows the
// last dot.
TEST_F(HostNaming, FindResultsCarryTheHostNameWhereItIsMoreThanTheDosName) {
  dir.WriteFile("readme.txt", "r");
  dir.WriteFile("NOTES.TXT", "n");
  dir.WriteFile("Mixed.Txt", "m");
  dir.WriteFile("Caf\xc3\xa9 M\xc3\xbcller.tar.gz", "c");
  dir.WriteFile("Commander Keen/x", "x");
  std::string found;
  dos::FindData data;
  for (int r = dos::FindFirst("C:\\*.*", 0x10, data); r == 0; r = dos::FindNext(data))
    found += std::string(data.name) + "=" + data.longName + ";";
  EXPECT_EQ(found,
            "CAF\x90M\x9a~1.GZ=Caf\xc3\xa9 M\xc3\xbcller.tar.gz;COMMAN~1=Commander Keen;"
            "MIXED.TXT=Mixed.Txt;NOTES.TXT=;README.TXT=;");
  // A search for one exact name, here through an alias, must fill in the long name as a listing
  // does. The second search reuses the same data, so the long name left by the first has to be
  // cleared.
  ASSERT_EQ(dos::FindFirst("C:\\COMMAN~1", 0x10, data), 0);
  EXPECT_EQ(data.longName, "Commander Keen");
  ASSERT_EQ(dos::FindFirst("C:\\README.TXT", 0, data), 0);
  EXPECT_EQ(data.longName, "");
}

TEST_F(HostNaming, NewEntriesTakeTheirLongNameAsHostNameWhereItFits) {
  dir.WriteFile("Taken Name", "t");
  dos::Handle handle;
  ASSERT_EQ(dos::MakeDirectoryNamed("C:\\COMMAN~1", "Commander Keen"), 0);
  ASSERT_EQ(
      dos::CreateNewFileNamed("C:\\COMMAN~1\\INSTAL~2.TXT", "Installation Guide.txt", 0, handle),
      0);
  ASSERT_EQ(dos::CloseFile(handle), 0);
  // The host name would show another 8.3 name, is taken, or cannot be one: the 8.3 name.
  const std::pair<const char*, const char*> fallbacks[] = {
      {"C:\\OTHER~1.TXT", "Keen.txt"}, {"C:\\TAKENN~2", "Taken Name"}, {"C:\\SLASH~1", "a/b"}};
  // Keen.txt is itself an 8.3 name and would show as KEEN.TXT, not OTHER~1.TXT; Taken Name exists
  // already; a/b holds the host's separator. Each creation still succeeds, and the host gets the
  // DOS name in lower case.
  for (auto [path, longName] : fallbacks) {
    ASSERT_EQ(dos::CreateNewFileNamed(path, longName, 0, handle), 0) << path;
    ASSERT_EQ(dos::CloseFile(handle), 0);
  }
  EXPECT_EQ(HostNames(), "Commander Keen Taken Name other~1.txt slash~1 takenn~2");
  EXPECT_EQ(HostNames("Commander Keen"), "Installation Guide.txt");
  // Seen under the DOS names they were made with, though fresh aliases would differ.
  EXPECT_EQ(Find("C:\\COMMAN~1\\*.*"), "INSTAL~2.TXT");
  std::string longName;
  ASSERT_EQ(dos::GetLongName("C:\\COMMAN~1\\INSTAL~2.TXT", longName), 0);
  EXPECT_EQ(longName, "Installation Guide.txt");
}

TEST_F(HostNaming, LookupIgnoresCaseAndTrailingDotAndBothSeparators) {
  dir.WriteFile("Sub/ReadMe.Txt", "hello");
  dir.WriteFile("Sub/notes", "n");
  // A step up from the root stays at the root, so the two ".." after SUB still lead to C:\SUB. The
  // paths without a drive, or with a drive but no leading separator, count from the current
  // directory, which is the root here. A trailing dot stands for an empty extension.
  for (const char* path : {"C:\\SUB\\README.TXT", "c:/sub/readme.txt", "\\Sub\\.\\README.TXT",
                           "C:\\SUB\\..\\..\\SUB\\README.TXT", "SUB\\NOTES.", "C:SUB/notes"})
    EXPECT_EQ(Find(path), std::string(path).find("NOTES") == std::string::npos &&
                                  std::string(path).find("notes") == std::string::npos
                              ? "README.TXT"
                              : "NOTES")
        << path;
  // The three failures must stay apart: a single name missing from an existing directory, a
  // directory missing on the way, and a pattern that matches nothing. The error is read after Find
  // returns, so Find has to leave the last one in place.
  EXPECT_EQ(Find("C:\\LONGNAMEX.TXT"), "");
  EXPECT_EQ(dos::DosError(), dos::kErrorFileNotFound);
  EXPECT_EQ(Find("C:\\NOSUCH\\*.*"), "");
  EXPECT_EQ(dos::DosError(), dos::kErrorPathNotFound);
  EXPECT_EQ(Find("C:\\*.ZZZ"), "");
  EXPECT_EQ(dos::DosError(), dos::kErrorNoMoreFiles);
}

// The alias must work for a directory on the way as well as for the last name. New entries inside
// the long-named directory are written in lower case, while the names already there keep their
// spelling.
TEST_F(HostNaming, AliasesWorkAsPathsAndNewNamesAreLowerCase) {
  dir.WriteFile("My Documents/Letter to Bob.doc", "bob");
  dos::Handle handle;
  ASSERT_EQ(dos::OpenFile("C:\\MYDOCU~1\\LETTER~1.DOC", dos::Access::kRead, handle), 0);
  char buffer[8];
  size_t done = 0;
  EXPECT_EQ(dos::ReadFile(handle, buffer, sizeof buffer, done), 0);
  EXPECT_EQ(std::string(buffer, done), "bob");
  EXPECT_EQ(dos::CloseFile(handle), 0);
  ASSERT_EQ(dos::CreateFile("C:\\MYDOCU~1\\NEW.TXT", 0, handle), 0);
  EXPECT_EQ(dos::CloseFile(handle), 0);
  ASSERT_EQ(dos::MakeDirectory("C:\\MYDOCU~1\\SUBDIR"), 0);
  EXPECT_EQ(HostNames("My Documents"), "Letter to Bob.doc new.txt subdir");
}

TEST_F(HostNaming, UpperOptionKeepsUpperCase) {
  // The option follows the drive's directory after a comma and takes effect only through a
  // restart. The directory is asked for as "Sub", so the result shows that the whole name is put
  // in upper case, not kept as typed.
  ASSERT_EQ(Restart({.drives = "C=" + dir.path().string() + ",upper"}), 0);
  ASSERT_EQ(dos::MakeDirectory("C:\\Sub"), 0);
  EXPECT_EQ(HostNames(), "SUB");
}

// Creating over an existing file empties it but finds it by its DOS name, so the host spelling
// ReadMe.Txt stays. The two names of the rename are one DOS name: it must neither fail because the
// target exists nor rewrite the host name in another case.
TEST_F(HostNaming, ExistingHostNameIsKeptWhenTruncatedOrRenamedOntoItself) {
  dir.WriteFile("ReadMe.Txt", "old text");
  dos::Handle handle;
  ASSERT_EQ(dos::CreateFile("C:\\README.TXT", 0, handle), 0);
  EXPECT_EQ(dos::CloseFile(handle), 0);
  EXPECT_EQ(dos::RenameFile("C:\\README.TXT", "C:\\readme.txt"), 0);
  EXPECT_EQ(HostNames(), "ReadMe.Txt");
  EXPECT_EQ(ReadHostFile(dir.path() / "ReadMe.Txt"), "");
}

TEST_F(HostNaming, AnAliasOutlivesTheDeletionOfASibling) {
  dir.WriteFile("document one.doc", "1");
  dir.WriteFile("document two.doc", "2");
  EXPECT_EQ(Find("C:\\*.DOC"), "DOCUME~1.DOC DOCUME~2.DOC");
  // Were the aliases worked out afresh after the first deletion, "document two.doc" would move up
  // to DOCUME~1.DOC and the second deletion would find nothing. The aliases the listing gave must
  // hold for the rest of the run.
  EXPECT_EQ(dos::DeleteFile("C:\\DOCUME~1.DOC"), 0);
  EXPECT_EQ(dos::DeleteFile("C:\\DOCUME~2.DOC"), 0);
  EXPECT_EQ(HostNames(), "");
}

// Each DOS name of `pattern` with its long name: "REPORT~1.TXT=Report notes.txt ...".
std::string NamesWithLongNames(const char* pattern) {
  std::string found;
  dos::FindData data;
  // Directories are asked for too, so below the root the dots appear. Entries without a long name
  // end in a bare "=", as in ".= ..=".
  for (int r = dos::FindFirst(pattern, 0x10, data); r == 0; r = dos::FindNext(data))
    found += (found.empty() ? "" : " ") + std::string(data.name) + "=" + data.longName;
  return found;
}

TEST_F(HostNaming, AliasesStayWithTheirEntriesWhateverComesAndGoes) {
  // Born in this order (each a tick of the host's clock after the one before), the two take
  // their aliases in it, not in name order.
  auto born = [&](const char* name) {
    dir.WriteFile(name, name);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  born("Report notes.txt");
  born("Report final.txt");
  // The restart makes the drive work out its names from the host again, so what the next listing
  // shows can only come from the files themselves: their birth times, and later the aliases stored
  // with them.
  ASSERT_EQ(Restart(), 0);
  EXPECT_EQ(NamesWithLongNames("C:\\*.*"),
            "REPORT~1.TXT=Report notes.txt REPORT~2.TXT=Report final.txt");
  // Another program adds names that sort before them, and takes one of them away again.
  born("Report a.txt");
  born("Report b.txt");
  born("Report c.txt");
  // This file is gone before the drive reads the directory again, so it never takes a number.
  // Report a.txt and Report b.txt get 3 and 4 by birth, though both sort before the two older
  // names.
  fs::remove(dir.path() / "Report c.txt");
  ASSERT_EQ(Restart(), 0);
  EXPECT_EQ(NamesWithLongNames("C:\\*.*"),
            "REPORT~1.TXT=Report notes.txt REPORT~2.TXT=Report final.txt "
            "REPORT~3.TXT=Report a.txt REPORT~4.TXT=Report b.txt");
  // A deletion through the drive first pins the aliases of the names beside it.
  ASSERT_EQ(dos::DeleteFile("C:\\REPORT~1.TXT"), 0);
  ASSERT_EQ(Restart(), 0);
  fs::remove(dir.path() / "Report a.txt");
  ASSERT_EQ(Restart(), 0);
  EXPECT_EQ(NamesWithLongNames("C:\\*.*"),
            "REPORT~2.TXT=Report final.txt REPORT~4.TXT=Report b.txt");
  // An entry made or moved under an alias keeps it in later runs, while its host name stays.
  dos::Handle handle;
  // The aliases 9 and 7 are far from the next free number, so seeing them again after the restart
  // proves that they were stored, not worked out. The file moved into the new directory takes its
  // 4 along, though it is alone there and would otherwise get 1.
  ASSERT_EQ(dos::CreateNewFileNamed("C:\\REPORT~9.TXT", "Report made.txt", 0, handle), 0);
  ASSERT_EQ(dos::CloseFile(handle), 0);
  ASSERT_EQ(dos::MakeDirectoryNamed("C:\\REPORT~7", "Reports. old"), 0);
  ASSERT_EQ(dos::RenameFile("C:\\REPORT~4.TXT", "C:\\REPORT~7\\REPORT~4.TXT"), 0);
  ASSERT_EQ(Restart(), 0);
  EXPECT_EQ(NamesWithLongNames("C:\\*.*"),
            "REPORT~2.TXT=Report final.txt REPORT~7=Reports. old REPORT~9.TXT=Report made.txt");
  EXPECT_EQ(NamesWithLongNames("C:\\REPORT~7\\*.*"), ".= ..= REPORT~4.TXT=Report b.txt");
  // A pin counts only for the host name it was made with. Renamed by the host, the file loses its
  // 9 and takes the lowest free number. As 1 has been free since the deletion above, it becomes
  // REPORT~1.TXT.
  fs::rename(dir.path() / "Report made.txt", dir.path() / "Report renamed.txt");
  ASSERT_EQ(Restart(), 0);
  EXPECT_EQ(NamesWithLongNames("C:\\REPORT~1.TXT"), "REPORT~1.TXT=Report renamed.txt");
}

// A directory of many long names has their hints read by several threads at once: the
// aliases are the ones that reading them one by one hands out (pins first, then birth order).
TEST_F(HostNaming, ManyLongNamesTakeTheirAliasesInBirthOrderAndKeepTheirPins) {
  const int kFiles = 300;
  auto longName = [](int n) {
    // Adding 1000 and dropping the first digit pads the number to three places: 7 becomes "1007"
    // and then "007". Name order and creation order are thus the same for all the files.
    std::string number = std::to_string(1000 + n).substr(1);
    return "Shared long name " + number + ".txt";
  };
  for (int n = 0; n < kFiles; ++n) dir.WriteFile(longName(n), "x");
  // Two pinned to aliases of their own, as the program pins those it makes.
  for (auto [n, alias] : {std::pair{150, "SHARED~1.TXT"}, std::pair{299, "SHARED~3.TXT"}}) {
    std::string pin = dos::EncodeAliasPin(alias, longName(n));
    fs::path path = dir.path() / longName(n);
    // The pin holds the alias together with the host name it belongs to. It is written directly
    // and not through SetXattr, because that helper writes another attribute, and because a host
    // file system without such attributes should skip the test, not fail it.
    if (lsetxattr(path.c_str(), "user.tessary.dosname", pin.data(), pin.size(), 0) != 0)
      GTEST_SKIP() << "no extended attributes here";
  }
  ASSERT_EQ(Restart(), 0);
  std::map<std::string, std::string> expected, found;  // alias -> long name
  dos::AliasParts parts = dos::AliasPartsOf(longName(0));
  unsigned tail = 1;
  for (int n = 0; n < kFiles; ++n) {
    std::string alias = n == 150 ? "SHARED~1.TXT" : n == 299 ? "SHARED~3.TXT" : "";
    // One counter runs through all the files and passes over the pinned 1 and 3, so file 0 gets 2,
    // file 1 gets 4 and file 2 gets 5. The step after a hit moves past the number just used. A
    // pinned file uses none: file 149 gets 152 and file 151 gets 153.
    for (; alias.empty(); ++tail)
      if (tail != 1 && tail != 3) alias = dos::FormAlias(parts, tail);
    expected[alias] = longName(n);
  }
  dos::FindData data;
  // Keyed by alias, the result does not depend on the order of the listing. An alias handed out
  // twice would overwrite its first entry and leave the map short of the expected 300.
  for (int r = dos::FindFirst("C:\\*.*", 0, data); r == 0; r = dos::FindNext(data))
    found[data.name] = data.longName;
  EXPECT_EQ(found, expected);
}

TEST_F(HostNaming, ChangesMadeBesideTheProgramAreSeenAtOnce) {
  dos::Handle handle;
  ASSERT_EQ(dos::CreateFile("C:\\OWN.TXT", 0, handle), 0);
  ASSERT_EQ(dos::CloseFile(handle), 0);
  EXPECT_EQ(Find("C:\\*.*"), "OWN.TXT");
  dir.WriteFile("other.txt", "o");
  // The listing before this one has read the directory, so an answer from remembered names alone
  // would miss the new file. After the host's rename both sides must change: the old plain name is
  // gone and the new name shows under an alias.
  EXPECT_EQ(Find("C:\\OTHER.TXT"), "OTHER.TXT");
  fs::rename(dir.path() / "other.txt", dir.path() / "Long Other.txt");
  EXPECT_EQ(Find("C:\\OTHER.TXT"), "");
  EXPECT_EQ(Find("C:\\*.*"), "LONGOT~1.TXT OWN.TXT");
  fs::remove(dir.path() / "own.txt");
  EXPECT_EQ(Find("C:\\OWN.TXT"), "");
}

// Also a change that comes straight after one of the program's own, before it looks again.
TEST_F(HostNaming, ChangesBesideTheProgramsOwnCreationsAreSeenAtOnce) {
  dos::Handle handle;
  ASSERT_EQ(dos::CreateFile("C:\\OWN.TXT", 0, handle), 0);
  // The creation just before also changed the directory. The drive must not take the directory's
  // present state for the result of its own change alone, or this file would stay hidden until
  // something else changed. The handle is still open meanwhile.
  dir.WriteFile("other.txt", "o");
  EXPECT_EQ(Find("C:\\OTHER.TXT"), "OTHER.TXT");
  ASSERT_EQ(dos::CloseFile(handle), 0);
  ASSERT_EQ(dos::MakeDirectory("C:\\SUB"), 0);
  dir.WriteFile("beside.txt", "b");
  EXPECT_EQ(Find("C:\\*.*"), "BESIDE.TXT OTHER.TXT OWN.TXT");
}

TEST_F(HostNaming, DirectoriesRenamedOrMadeAgainAreSeenAfterEachChange) {
  ASSERT_EQ(dos::MakeDirectory("C:\\A"), 0);
  ASSERT_EQ(dos::MakeDirectory("C:\\A\\IN"), 0);
  EXPECT_EQ(Find("C:\\A\\*.*", 0x10), ". .. IN");
  ASSERT_EQ(dos::RenameFile("C:\\A", "C:\\B"), 0);
  // What was remembered under the path A must not answer once A has become B, and the new A made
  // below must not show the old IN. IN is then removed and made again under the same name, so the
  // host's file in it is found only if the drive looks at the new directory.
  EXPECT_EQ(Find("C:\\A\\*.*", 0x10), "");
  EXPECT_EQ(Find("C:\\B\\*.*", 0x10), ". .. IN");
  ASSERT_EQ(dos::MakeDirectory("C:\\A"), 0);
  EXPECT_EQ(Find("C:\\A\\*.*", 0x10), ". ..");
  ASSERT_EQ(dos::RemoveDirectory("C:\\B\\IN"), 0);
  ASSERT_EQ(dos::MakeDirectory("C:\\B\\IN"), 0);
  dir.WriteFile("b/in/host.txt", "h");
  EXPECT_EQ(Find("C:\\B\\IN\\*.*"), "HOST.TXT");
}

TEST_F(HostNaming, ManyDirectoriesInTurnHoldFewDescriptors) {
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(dos::MakeDirectory(("C:\\D" + std::to_string(i)).c_str()), 0);
    dir.WriteFile("d" + std::to_string(i) + "/f.txt", "f");
  }
  auto open = [] {
    // The iterator's own descriptor is counted both before and after, so it cancels out in the
    // difference.
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  auto before = open();
  // The second round comes back to directories that may have been let go of, which must open again
  // without trouble. One descriptor kept for each of the 100 directories would break the limit of
  // 64 checked below.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 100; ++i) {
      std::string path = "C:\\D" + std::to_string(i) + "\\F.TXT";
      EXPECT_EQ(Find(path.c_str()), "F.TXT") << path;
    }
  }
  EXPECT_LE(open() - before, 64);
}

TEST_F(HostNaming, ANameFilterLeavesOutUnwantedFilesButNoDirectory) {
  dir.WriteFile("keep.bak", "k");
  dir.WriteFile("drop.txt", "d");
  dir.MakeDir("sub.txt");
  fs::create_symlink("drop.txt", dir.path() / "link.txt");
  fs::create_symlink("keep.bak", dir.path() / "link.bak");
  std::string names;
  dos::FindData data;
  // The filter sees the DOS name, hence the upper-case pattern. It is handed to the first search
  // only and must hold for the following ones, which get nothing but the data. A directory passes
  // whatever its name, so sub.txt stays, while a link to a file is filtered as a file.
  auto wanted = [](const char* name) { return dos::MatchShortName("*.BAK", name); };
  for (int r = dos::FindFirst("C:\\*.*", 0x10, data, wanted); r == 0; r = dos::FindNext(data))
    names += std::string(names.empty() ? "" : " ") + data.name;
  EXPECT_EQ(names, "KEEP.BAK LINK.BAK SUB.TXT");
  EXPECT_NE(dos::FindFirst("C:\\DROP.TXT", 0, data, wanted), 0);
  EXPECT_EQ(dos::FindFirst("C:\\SUB.TXT", 0x10, data, wanted), 0);
}

using HostAttributes = HostDriveTest;

TEST_F(HostAttributes, DefaultsAndTheMaskRule) {
  dir.WriteFile("plain.txt", "p");
  dir.WriteFile(".hidden", "h");
  fs::path system = dir.WriteFile("system.sys", "s");
  // Each file gets its attributes from another source: a leading dot gives hidden, a stored value
  // counts as it stands, and missing write permission gives read-only. Archive (0x20) is the
  // default for files, and a directory has 0x10 alone.
  SetXattr(system, "0x24");
  fs::path readOnly = dir.WriteFile("ro.txt", "r");
  fs::permissions(readOnly,
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  dir.MakeDir("dir");
  EXPECT_EQ(AttributesOf("C:\\PLAIN.TXT"), 0x20);
  EXPECT_EQ(AttributesOf("C:\\HIDDEN~1"), 0x22);
  EXPECT_EQ(AttributesOf("C:\\SYSTEM.SYS"), 0x24);
  EXPECT_EQ(AttributesOf("C:\\RO.TXT"), 0x21);
  EXPECT_EQ(AttributesOf("C:\\DIR"), 0x10);
  EXPECT_EQ(AttributesOf("C:\\"), 0x10);
  struct Case {
    uint8_t mask;
    const char* names;
  } cases[] = {
      {0x00, "PLAIN.TXT RO.TXT"},
      {0x02, "HIDDEN~1 PLAIN.TXT RO.TXT"},
      {0x04, "PLAIN.TXT RO.TXT SYSTEM.SYS"},
      {0x10, "DIR PLAIN.TXT RO.TXT"},
      {0x08, ""},
      {0xFF, "DIR HIDDEN~1 PLAIN.TXT RO.TXT SYSTEM.SYS"},
  };
  // An entry that is hidden, system or a directory shows only if the mask has that bit; read-only
  // and archive never keep one out. The label bit 0x08 alone finds no files, yet within 0xFF it
  // does no harm. The rule also holds for a search by exact name, as the checks below show.
  for (const Case& c : cases) EXPECT_EQ(Find("C:\\*.*", c.mask), c.names) << int(c.mask);
  EXPECT_EQ(Find("C:\\SYSTEM.SYS", 0), "");
  EXPECT_EQ(Find("C:\\SYSTEM.SYS", 0x04), "SYSTEM.SYS");
}

TEST_F(HostAttributes, SetAndReadBackThroughTheHost) {
  fs::path file = dir.WriteFile("file.txt", "f");
  fs::path sub = dir.MakeDir("sub");
  ASSERT_EQ(dos::SetAttributes("C:\\FILE.TXT", 0x27), 0);
  EXPECT_EQ(Xattr(file), "0x27");
  // Read permissions and the owner's execute permission are taken out of the comparison, so what
  // must be gone is every write permission, not the owner's alone.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all & ~fs::perms::owner_read &
                ~fs::perms::group_read & ~fs::perms::others_read & ~fs::perms::owner_exec,
            fs::perms::none);
  EXPECT_EQ(AttributesOf("C:\\FILE.TXT"), 0x27);
  // 0x20 is what a file with nothing stored has anyway, so the stored value is removed and the
  // write permission comes back. 0x00 below differs from that default by the missing archive bit
  // and so must be stored, as "0x0".
  ASSERT_EQ(dos::SetAttributes("C:\\FILE.TXT", 0x20), 0);
  EXPECT_EQ(Xattr(file), "");
  EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(AttributesOf("C:\\FILE.TXT"), 0x20);
  ASSERT_EQ(dos::SetAttributes("C:\\FILE.TXT", 0x00), 0);
  EXPECT_EQ(Xattr(file), "0x0");
  EXPECT_EQ(AttributesOf("C:\\FILE.TXT"), 0x00);
  // A directory's R is only what is stored.
  ASSERT_EQ(dos::SetAttributes("C:\\SUB", 0x13), 0);
  EXPECT_EQ(Xattr(sub), "0x13");
  EXPECT_NE(fs::status(sub).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(AttributesOf("C:\\SUB"), 0x13);
}

TEST_F(HostAttributes, ReadsTheBinaryFormOfFileServers) {
  // The lengths are given because the values hold zero bytes, at which a string made from the bare
  // literal would end.
  struct Case {
    std::string value;
    uint8_t attribute;
  } cases[] = {
      // empty text, version 4 (twice), flags, attribute, times
      {std::string("\0\0\x04\0\x04\0\0\0\x01\0\0\0\x26\0\0\0", 16) + std::string(16, '\0'), 0x26},
      // text, version 3, flags, attribute
      {std::string("0x22\0\0\x03\0\x03\0\0\0\x01\0\0\0\x22\0\0\0", 20) + std::string(28, '\0'),
       0x22},
      // version 1 has no flags word
      {std::string("\0\0\x01\0\x01\0\0\0\x04\0\0\0", 12) + std::string(24, '\0'), 0x04},
      // text alone, terminated
      {std::string("0x2\0", 4), 0x02},
  };
  fs::path file = dir.WriteFile("file.txt", "f");
  // One file takes all the values in turn, each written beside the drive, so a remembered
  // attribute must not answer for the new value.
  for (const Case& c : cases) {
    SetXattr(file, c.value);
    EXPECT_EQ(AttributesOf("C:\\FILE.TXT"), c.attribute) << int(c.attribute);
  }
}

TEST_F(HostAttributes, CreationStoresTheAttributeAndAWriteMarksTheFileChanged) {
  dos::Handle handle;
  // Read-only holds for later opens, not for the handle that creates the file, so the write
  // through it must succeed. The file ends with 0x23: the 0x03 asked for and the archive bit 0x20.
  ASSERT_EQ(dos::CreateFile("C:\\NEW.TXT", dos::kAttrHidden | dos::kAttrReadOnly, handle), 0);
  size_t done = 0;
  EXPECT_EQ(dos::WriteFile(handle, "still writable", 14, done), 0);
  EXPECT_EQ(done, 14u);
  ASSERT_EQ(dos::CloseFile(handle), 0);
  EXPECT_EQ(AttributesOf("C:\\NEW.TXT"), 0x23);
  EXPECT_EQ(ReadHostFile(dir.path() / "new.txt"), "still writable");

  dir.WriteFile("old.txt", "o");
  ASSERT_EQ(dos::SetAttributes("C:\\OLD.TXT", dos::kAttrSystem), 0);
  // Opening for writing alone does not mark the file as changed: it keeps 0x04 after the close.
  // One byte written adds the archive bit, and 0x04 becomes 0x24.
  ASSERT_EQ(dos::OpenFile("C:\\OLD.TXT", dos::Access::kReadWrite, handle), 0);
  ASSERT_EQ(dos::CloseFile(handle), 0);
  EXPECT_EQ(AttributesOf("C:\\OLD.TXT"), 0x04);
  ASSERT_EQ(dos::OpenFile("C:\\OLD.TXT", dos::Access::kWrite, handle), 0);
  EXPECT_EQ(dos::WriteFile(handle, "n", 1, done), 0);
  ASSERT_EQ(dos::CloseFile(handle), 0);
  EXPECT_EQ(AttributesOf("C:\\OLD.TXT"), 0x24);
}

using Refusals = HostDriveTest;

TEST_F(Refusals, DosRulesHold) {
  fs::path readOnly = dir.WriteFile("ro.txt", "keep");
  dir.WriteFile("a.txt", "a");
  dir.WriteFile("b.txt", "b");
  dir.WriteFile("full/x.txt", "x");
  dir.MakeDir("empty");
  ASSERT_EQ(dos::SetAttributes("C:\\RO.TXT", 0x21), 0);
  dos::Handle handle = -1;
  EXPECT_EQ(Outcome(dos::DeleteFile("C:\\RO.TXT")), "Permission denied");
  // Creating over a read-only file must be refused before anything is cut, which the unchanged
  // "keep" below proves.
  EXPECT_EQ(Outcome(dos::CreateFile("C:\\RO.TXT", 0, handle)), "Permission denied");
  EXPECT_EQ(Outcome(dos::OpenFile("C:\\RO.TXT", dos::Access::kWrite, handle)), "Permission denied");
  EXPECT_EQ(ReadHostFile(readOnly), "keep");
  // A DOS rename never replaces its target, whereas the host's plain rename would do so silently.
  // The content of b.txt is checked to show that the refusal came before any change.
  EXPECT_EQ(Outcome(dos::RenameFile("C:\\A.TXT", "C:\\B.TXT")), "File exists");
  EXPECT_EQ(ReadHostFile(dir.path() / "b.txt"), "b");
  EXPECT_EQ(Outcome(dos::RenameFile("C:\\A.TXT", "C:\\FULL\\X.TXT")), "File exists");
  EXPECT_EQ(Outcome(dos::RenameFile("C:\\NONE.TXT", "C:\\C.TXT")), "No such file or directory");
  EXPECT_EQ(Outcome(dos::RemoveDirectory("C:\\FULL")), "Directory not empty");
  EXPECT_EQ(Outcome(dos::RemoveDirectory("C:\\")), "Permission denied");
  EXPECT_EQ(Outcome(dos::MakeDirectory("C:\\EMPTY")), "File exists");
  EXPECT_EQ(Outcome(dos::MakeDirectory("C:\\A.TXT")), "File exists");
  EXPECT_EQ(Outcome(dos::CreateNewFile("C:\\A.TXT", 0, handle)), "File exists");
  EXPECT_EQ(Outcome(dos::DeleteFile("C:\\EMPTY")), "Permission denied");
  EXPECT_EQ(Outcome(dos::MakeDirectory("C:\\NOPE\\SUB")), "Path not found");
  // Being the current directory is what protects EMPTY here. Once the current directory is the
  // root, the same removal goes through.
  EXPECT_EQ(Outcome(dos::ChangeDirectory("C:\\EMPTY")), "ok");
  EXPECT_EQ(Outcome(dos::RemoveDirectory("C:\\EMPTY")), "Attempt to remove the current directory");
  EXPECT_EQ(Outcome(dos::ChangeDirectory("\\")), "ok");
  EXPECT_EQ(Outcome(dos::RemoveDirectory("C:\\EMPTY")), "ok");
}

// A delete that follows the listing of its directory goes by what the listing found, but never
// past what the program changed since, nor onto what the listing did not examine.
TEST_F(Refusals, ADeleteAfterAListingHoldsToTheRules) {
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) dir.WriteFile(name, "x");
  EXPECT_EQ(Find("C:\\*.*"), "A.TXT B.TXT C.TXT D.TXT");
  // What the listing found is out of date for two files by now: B became read-only through the
  // drive, and c.txt was replaced by a directory beside it. Only A is still as listed and may go.
  ASSERT_EQ(dos::SetAttributes("C:\\B.TXT", 0x21), 0);
  fs::remove(dir.path() / "c.txt");
  fs::create_directory(dir.path() / "c.txt");
  EXPECT_EQ(Outcome(dos::DeleteFile("C:\\B.TXT")), "Permission denied");
  EXPECT_EQ(Outcome(dos::DeleteFile("C:\\C.TXT")), "Permission denied");
  EXPECT_EQ(Outcome(dos::DeleteFile("C:\\A.TXT")), "ok");
  // Listed by name alone: the delete examines the file itself.
  dos::FindData data;
  auto every = [](const char*) { return true; };
  ASSERT_EQ(dos::FindFirst("C:\\*.*", 0, data, every, 0), 0);
  // The permission changes after the second listing, which took no details of the file. The
  // read-only state can therefore only be found by looking at the file when it is deleted.
  fs::permissions(dir.path() / "d.txt", fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_EQ(Outcome(dos::DeleteFile("C:\\D.TXT")), "Permission denied");
  EXPECT_TRUE(fs::exists(dir.path() / "b.txt"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "c.txt"));
  EXPECT_TRUE(fs::exists(dir.path() / "d.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "a.txt"));
}

TEST_F(Refusals, NoDirectoryThatAnotherDriveStandsInIsRemoved) {
  dir.MakeDir("shared");
  ASSERT_EQ(
      Restart({.drives = "C=" + dir.path().string() + ";D=" + (dir.path() / "shared").string()}),
      0);
  // The directory is empty and is not the current one of C:, so the refusal comes only from its
  // being the root of D:.
  EXPECT_EQ(Outcome(dos::RemoveDirectory("C:\\SHARED")), "Attempt to remove the current directory");
  EXPECT_TRUE(fs::exists(dir.path() / "shared"));
}

TEST_F(Refusals, RenameMovesEntriesAndDosRenameKeepsDirectoriesInTheirParent) {
  dir.WriteFile("a.txt", "a");
  dir.WriteFile("tree/inner.txt", "i");
  dir.MakeDir("other");
  EXPECT_EQ(Outcome(dos::RenameFile("C:\\A.TXT", "C:\\OTHER\\B.TXT")), "ok");
  EXPECT_EQ(Outcome(dos::RenameFile("C:\\TREE", "C:\\OTHER\\TREE")), "ok");
  // The target lies inside the directory being moved, which would cut it off from the tree.
  EXPECT_EQ(Outcome(dos::RenameFile("C:\\OTHER", "C:\\OTHER\\TREE\\X")), "Permission denied");
  EXPECT_EQ(HostNames("other"), "b.txt tree");
  ASSERT_EQ(Restart({.drives = "C=" + dir.path().string() + ",dosrename"}), 0);
  // With the option set, a directory may change its name but not its parent. The two calls below
  // show that renaming in place still works and that files may still move.
  EXPECT_EQ(Outcome(dos::RenameFile("C:\\OTHER\\TREE", "C:\\TREE")), "Permission denied");
  EXPECT_EQ(Outcome(dos::RenameFile("C:\\OTHER\\TREE", "C:\\OTHER\\MOVED")), "ok");
  EXPECT_EQ(Outcome(dos::RenameFile("C:\\OTHER\\B.TXT", "C:\\B.TXT")), "ok");
}

using RootBoundary = HostDriveTest;

TEST_F(RootBoundary, NoPathLeavesTheRoot) {
  testing_support::TempDir outside;
  outside.WriteFile("secret.txt", "secret");
  outside.WriteFile("stuff/inner.txt", "inner");
  // The root is a directory below the temporary one, so beside.txt lies just one step outside it.
  // That gives the links and the ".." paths a real file to reach if the boundary fails.
  fs::path root = dir.MakeDir("root");
  dir.WriteFile("root/inside.txt", "inside");
  dir.WriteFile("beside.txt", "beside");
  fs::create_symlink(outside.path() / "secret.txt", root / "out.txt");
  fs::create_symlink(outside.path() / "stuff", root / "outdir");
  fs::create_symlink("../beside.txt", root / "up.txt");
  fs::create_symlink("../../../../../../../../../etc", root / "etc");
  fs::create_symlink("inside.txt", root / "in.txt");
  fs::create_symlink(root / "inside.txt", root / "abs.txt");
  fs::create_symlink("sub/../inside.txt", root / "via.txt");
  dir.MakeDir("root/sub");
  fs::create_symlink("..", root / "sub" / "parent");
  ASSERT_EQ(Restart({.drives = "C=" + root.string()}), 0);
  std::error_code ec;

  // Links that lead outside are left out of the listing altogether, even with directories, hidden
  // and system entries asked for. SUB\PARENT is inside, as its ".." ends at the root itself.
  EXPECT_EQ(Find("C:\\*.*", 0x37), "ABS.TXT IN.TXT INSIDE.TXT SUB VIA.TXT");
  for (const char* path :
       {"C:\\..\\BESIDE.TXT", "C:\\..\\..\\..\\BESIDE.TXT", "C:\\OUT.TXT", "C:\\UP.TXT",
        "C:\\OUTDIR\\INNER.TXT", "C:\\ETC\\PASSWD", "../beside.txt"}) {
    dos::Handle handle;
    EXPECT_NE(dos::OpenFile(path, dos::Access::kRead, handle), 0) << path;
    EXPECT_EQ(Find(path), "") << path;
  }
  EXPECT_EQ(Outcome(dos::ChangeDirectory("C:\\OUTDIR")), "Path not found");
  EXPECT_EQ(Outcome(dos::DeleteFile("C:\\OUT.TXT")), "No such file or directory");
  EXPECT_EQ(Outcome(dos::SetAttributes("C:\\OUT.TXT", 0x21)), "No such file or directory");
  // The refused deletion and attribute change must have touched neither the link nor the file it
  // points to.
  EXPECT_TRUE(fs::is_symlink(root / "out.txt"));
  EXPECT_EQ(Xattr(outside.path() / "secret.txt"), "");
  // Links that stay inside are followed; deleting one removes the link alone.
  EXPECT_EQ(Outcome(dos::DeleteFile("C:\\IN.TXT")), "ok");
  EXPECT_FALSE(fs::exists(root / "in.txt", ec));
  EXPECT_EQ(ReadHostFile(root / "inside.txt"), "inside");
  fs::create_symlink("inside.txt", root / "in.txt");
  for (const char* path :
       {"C:\\IN.TXT", "C:\\ABS.TXT", "C:\\VIA.TXT", "C:\\SUB\\PARENT\\INSIDE.TXT"})
    EXPECT_EQ(Find(path), std::string(path).substr(std::string(path).rfind('\\') + 1)) << path;
}

TEST_F(RootBoundary, ADirectoryMovedOutOfTheRootIsNotReachedAgain) {
  testing_support::TempDir outside;
  ASSERT_EQ(dos::MakeDirectory("C:\\SUB"), 0);
  dos::Handle handle;
  ASSERT_EQ(dos::CreateFile("C:\\SUB\\OLD.TXT", 0, handle), 0);
  ASSERT_EQ(dos::CloseFile(handle), 0);
  // This search makes the drive get to know SUB before it is moved. A directory held open would
  // still lead to its old place in the tree after the move, so a path must not be answered from it
  // unchecked.
  EXPECT_EQ(Find("C:\\SUB\\OLD.TXT"), "OLD.TXT");
  fs::rename(dir.path() / "sub", outside.path() / "sub");
  EXPECT_EQ(Find("C:\\SUB\\OLD.TXT"), "");
  EXPECT_EQ(Outcome(dos::CreateFile("C:\\SUB\\NEW.TXT", 0, handle)), "Path not found");
  // A new directory under the old name is an ordinary one and must work at once. The file made in
  // it has to land there, and the listing must not show OLD.TXT from the one moved away.
  dir.MakeDir("sub");
  ASSERT_EQ(dos::CreateFile("C:\\SUB\\NEW.TXT", 0, handle), 0);
  ASSERT_EQ(dos::CloseFile(handle), 0);
  EXPECT_EQ(HostNames("sub"), "new.txt");
  EXPECT_EQ(Find("C:\\SUB\\*.*"), "NEW.TXT");
  // Swapped for a link that leads outside: refused as any such link.
  fs::rename(dir.path() / "sub", dir.path() / "old");
  fs::create_symlink(outside.path() / "sub", dir.path() / "sub");
  EXPECT_EQ(Find("C:\\SUB\\*.*"), "");
  EXPECT_EQ(Outcome(dos::DeleteFile("C:\\SUB\\OLD.TXT")), "Path not found");
  EXPECT_TRUE(fs::exists(outside.path() / "sub" / "old.txt"));
}

TEST_F(RootBoundary, AQuietDirectoryMovedOutAndSwappedForALinkIsNotReachedAgain) {
  testing_support::TempDir outside;
  dir.WriteFile("sub/old.txt", "o");
  // Past the time after which an unchanged stamp vouches for the names read.
  usleep(150000);
  EXPECT_EQ(Find("C:\\SUB\\*.*"), "OLD.TXT");
  // Moving the directory leaves the names in it as they were, so the names read before still look
  // up to date. The drive has to notice that the path now leads through a link to the outside.
  fs::rename(dir.path() / "sub", outside.path() / "sub");
  fs::create_symlink(outside.path() / "sub", dir.path() / "sub");
  EXPECT_EQ(Find("C:\\SUB\\*.*"), "");
  dos::Handle handle;
  EXPECT_EQ(Outcome(dos::OpenFile("C:\\SUB\\OLD.TXT", dos::Access::kRead, handle)),
            "Path not found");
}

using Files = HostDriveTest;

TEST_F(Files, ReadWriteSeekAndCutByAZeroWrite) {
  dos::Handle handle;
  ASSERT_EQ(dos::CreateFile("C:\\DATA.BIN", 0, handle), 0);
  // DOS programs start with handles 0 to 4 taken by the standard devices, so the first file gets 5
  // or more.
  EXPECT_GE(handle, 5);
  size_t done = 0;
  ASSERT_EQ(dos::WriteFile(handle, "0123456789", 10, done), 0);
  EXPECT_EQ(done, 10u);
  uint64_t position = 0;
  ASSERT_EQ(dos::SeekFile(handle, 4, dos::SeekOrigin::kStart, position), 0);
  EXPECT_EQ(position, 4u);
  // A write of no bytes sets the file's length to the current position: at 4, "0123456789" becomes
  // "0123". Seeking to two before the new end then leaves "23" to read, and the position is at the
  // end right after the cut.
  ASSERT_EQ(dos::WriteFile(handle, "", 0, done), 0);
  uint64_t length = 0;
  ASSERT_EQ(dos::FileLength(handle, length), 0);
  EXPECT_EQ(length, 4u);
  bool atEnd = false;
  ASSERT_EQ(dos::FileAtEnd(handle, atEnd), 0);
  EXPECT_TRUE(atEnd);
  ASSERT_EQ(dos::SeekFile(handle, -2, dos::SeekOrigin::kEnd, position), 0);
  char buffer[16];
  ASSERT_EQ(dos::ReadFile(handle, buffer, sizeof buffer, done), 0);
  EXPECT_EQ(std::string(buffer, done), "23");
  EXPECT_EQ(dos::CloseFile(handle), 0);
  EXPECT_EQ(Outcome(dos::CloseFile(handle)), "Bad file descriptor");
  EXPECT_EQ(ReadHostFile(dir.path() / "data.bin"), "0123");
  ASSERT_EQ(dos::OpenFile("C:\\DATA.BIN", dos::Access::kRead, handle), 0);
  EXPECT_EQ(Outcome(dos::WriteFile(handle, "x", 1, done)), "Permission denied");
  EXPECT_EQ(dos::CloseFile(handle), 0);
}

TEST_F(Files, TooManyOpenFiles) {
  dir.WriteFile("a.txt", "a");
  std::vector<dos::Handle> handles;
  dos::Handle handle;
  while (dos::OpenFile("C:\\A.TXT", dos::Access::kRead, handle) == 0) handles.push_back(handle);
  EXPECT_EQ(dos::DosErrorText(dos::DosError()), std::string("Too many open files"));
  // Fifteen files and the five standard handles make twenty. The error is checked before the
  // closes, which could replace it, and the last open shows that closed handles are free again.
  EXPECT_EQ(handles.size(), 15u);
  for (dos::Handle h : handles) EXPECT_EQ(dos::CloseFile(h), 0);
  EXPECT_EQ(dos::OpenFile("C:\\A.TXT", dos::Access::kRead, handle), 0);
  EXPECT_EQ(dos::CloseFile(handle), 0);
}

TEST_F(Files, DatesAreClampedAndAStampSticksAfterClose) {
  // DOS counts years from 1980 in seven bits, so 2107 is the last, and seconds in steps of two, so
  // 58 is the latest. The cases lie in 1971, about 2123, and far beyond both ends; 2 to the power
  // of 60 seconds is a year that does not even fit an int.
  struct Case {
    const char* name;
    time_t when;
    uint16_t date;
    uint16_t time;
  } cases[] = {
      {"old.txt", 86400 * 365, dos::MakeDosDate(1980, 1, 1), 0},
      {"far.txt", static_cast<time_t>(4200000000LL) + 86400LL * 366 * 20,
       dos::MakeDosDate(2107, 12, 31), dos::MakeDosTime(23, 59, 58)},
      {"farther.txt", static_cast<time_t>(1) << 60, dos::MakeDosDate(2107, 12, 31),
       dos::MakeDosTime(23, 59, 58)},
      {"before.txt", -(static_cast<time_t>(1) << 40), dos::MakeDosDate(1980, 1, 1), 0},
  };
  for (const Case& c : cases) {
    fs::path file = dir.WriteFile(c.name, "x");
    struct timespec times[2] = {{c.when, 0}, {c.when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }
  dos::FindData data;
  for (const Case& c : cases) {
    std::string path = "C:\\" + std::string(c.name);
    ASSERT_EQ(dos::FindFirst(path.c_str(), 0, data), 0);
    EXPECT_EQ(data.date, c.date) << c.name;
    EXPECT_EQ(data.time, c.time) << c.name;
  }
  dos::Handle handle;
  ASSERT_EQ(dos::CreateFile("C:\\STAMP.TXT", 0, handle), 0);
  uint16_t date = dos::MakeDosDate(1993, 1, 11), time = dos::MakeDosTime(14, 30, 20);
  // The stamp is set before the last write, which makes the host set the file's time to now. The
  // stamp must therefore be put back after that write, or the search below would show today's
  // date.
  ASSERT_EQ(dos::SetFileDateTime(handle, date, time), 0);
  size_t done;
  ASSERT_EQ(dos::WriteFile(handle, "late write", 10, done), 0);
  ASSERT_EQ(dos::CloseFile(handle), 0);
  ASSERT_EQ(dos::FindFirst("C:\\STAMP.TXT", 0, data), 0);
  EXPECT_EQ(data.date, date);
  EXPECT_EQ(data.time, time);
  EXPECT_EQ(data.size, 10u);
}

TEST_F(Files, LargeFilesReportSixtyFourBitSizes) {
  fs::path file = dir.WriteFile("big.dat", "");
  // The size is 5368709127 bytes. Cut to 32 bits it would read 1073741831, so the search and the
  // open handle both show whether the upper half is kept.
  fs::resize_file(file, (uint64_t{5} << 30) + 7);  // sparse
  dos::FindData data;
  ASSERT_EQ(dos::FindFirst("C:\\BIG.DAT", 0, data), 0);
  EXPECT_EQ(data.size, (uint64_t{5} << 30) + 7);
  dos::Handle handle;
  ASSERT_EQ(dos::OpenFile("C:\\BIG.DAT", dos::Access::kRead, handle), 0);
  uint64_t length = 0;
  EXPECT_EQ(dos::FileLength(handle, length), 0);
  EXPECT_EQ(length, (uint64_t{5} << 30) + 7);
  EXPECT_EQ(dos::CloseFile(handle), 0);
}

TEST_F(Files, AFileGrownPastTheHostSizeLimitIsADiskFull) {
  dos::Handle handle;
  ASSERT_EQ(dos::CreateFile("C:\\DATA.BIN", 0, handle), 0);
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit limit = before;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  limit.rlim_cur = 4096;
  // Ignored, the signal leaves the write to fail with EFBIG.
  sighandler_t handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::string block(8192, 'x');
  size_t done = 0;
  // The first 4096 bytes fit and the rest do not, which is a success with fewer bytes written, as
  // DOS reports a full disk. The seek past the end succeeds too; only the empty write, which would
  // have to extend the file to 8192, fails.
  int written = dos::WriteFile(handle, block.data(), block.size(), done);
  uint64_t position = 0;
  int sought = dos::SeekFile(handle, 8192, dos::SeekOrigin::kStart, position);
  std::string extended = Outcome(dos::WriteFile(handle, "", 0, done));
  // The limit holds for the whole process, so it is lifted before the results are checked. They
  // were kept in variables until here so that a failing check does not end the test, or write its
  // report, under the limit.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  std::signal(SIGXFSZ, handler);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(sought, 0);
  EXPECT_EQ(extended, "No space left on device");
  EXPECT_EQ(dos::CloseFile(handle), 0);
  EXPECT_EQ(fs::file_size(dir.path() / "data.bin"), 4096u);
}

}  // namespace
}  // namespace platform_test
