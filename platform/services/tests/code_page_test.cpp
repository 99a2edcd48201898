// The code page: text between it and UTF-8, and national characters in names on image and
// host drives, both ways.

#include "platform/services/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>

#include <cwctype>
#include <set>

#include "platform/services/byte_order.h"
#include "testing/test_drive.h"

namespace {

using testing_support::DriveKind;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TestDrive;

TEST(CodePage, TextBetweenTheCodePageAndUtf8) {
  ASSERT_TRUE(dos::SelectCodePage(437));
  EXPECT_EQ(dos::CodePageToUtf8("CAF\x90 \xe1 \xb3"), "CAF\u00c9 \u00df \u2502");
  std::string text;
  EXPECT_TRUE(dos::Utf8ToCodePage("caf\u00e9 \u00c4", text));
  EXPECT_EQ(text, "caf\x82 \x8e");
  // Characters the code page lacks, and bytes that are no UTF-8, stand out as 0x7F.
  EXPECT_FALSE(dos::Utf8ToCodePage("\u20ac1 \xff \xc3", text));
  EXPECT_EQ(text,
            "\x7f"
            "1 \x7f \x7f");
  EXPECT_EQ(dos::CodePageToUtf8(text),
            "\ufffd"
            "1 \ufffd \ufffd");
  ASSERT_TRUE(dos::SelectCodePage(850));
  EXPECT_TRUE(dos::Utf8ToCodePage("\u00c2\u00f8", text));
  EXPECT_EQ(text, "\xb6\x9b");
  ASSERT_TRUE(dos::SelectCodePage(437));
}

// The character of `byte` in `page` as the C library's converter reads it.
char32_t LibraryCharacter(int page, unsigned char byte) {
  iconv_t converter = iconv_open("UTF-32LE", ("IBM" + std::to_string(page)).c_str());
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[4] = {};
  char *from = in, *to = reinterpret_cast<char*>(out);
  size_t left = 1, room = sizeof out;
  EXPECT_NE(iconv(converter, &from, &left, &to, &room), static_cast<size_t>(-1));
  iconv_close(converter);
  return dos::LoadLe32(out);
}

// The byte of the other case of `byte` by Unicode's pairs, where that is a Latin letter of the
// code page in use.
int LibraryCase(unsigned char byte, wint_t (*change)(wint_t, locale_t), locale_t unicode) {
  constexpr char32_t kLatinEnd = 0x250;
  char32_t character = dos::CodePageCharacter(byte);
  if (character >= kLatinEnd) return byte;
  auto other = static_cast<char32_t>(change(static_cast<wint_t>(character), unicode));
  int found = other < kLatinEnd ? dos::CodePageByte(other) : -1;
  return found >= 0 ? found : byte;
}

TEST(CodePage, EveryByteAndCaseAsTheCLibraryHasThem) {
  locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  ASSERT_NE(unicode, static_cast<locale_t>(0));
  for (int page : {437, 850}) {
    ASSERT_TRUE(dos::SelectCodePage(page));
    EXPECT_EQ(dos::CodePage(), page);
    for (int b = 0; b < 256; ++b) {
      auto byte = static_cast<unsigned char>(b);
      char32_t character = b < 0x80 ? byte : LibraryCharacter(page, byte);
      EXPECT_EQ(dos::CodePageCharacter(byte), character) << page << " " << b;
      EXPECT_EQ(dos::CodePageByte(character), b) << page << " " << b;
      EXPECT_EQ(dos::UpperChar(byte), LibraryCase(byte, towupper_l, unicode)) << page << " " << b;
      EXPECT_EQ(dos::LowerChar(byte), LibraryCase(byte, towlower_l, unicode)) << page << " " << b;
    }
  }
  freelocale(unicode);
  EXPECT_FALSE(dos::SelectCodePage(1252));
  EXPECT_EQ(dos::CodePage(), 850);
  ASSERT_TRUE(dos::SelectCodePage(437));
}

// Puts `byte` at `at` of the name of the entry whose 11 name bytes are `key`.
void PatchEntryName(const TestDrive& drive, const std::string& key, size_t at, char byte) {
  std::string image = testing_support::ReadHostFile(drive.HostPath());
  size_t place = image.find(key);
  ASSERT_NE(place, std::string::npos) << key;
  image[place + at] = byte;
  std::FILE* file = std::fopen(drive.HostPath().c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(image.data(), 1, image.size(), file);
  std::fclose(file);
}

void WriteHostFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr) << path;
  std::fclose(file);
}

std::string HostListing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

// What mtools sees in the image's root, in UTF-8.
std::string MtoolsListing(const TestDrive& drive) {
  auto env = testing_support::MtoolsEnvironment();
  env["LC_ALL"] = "C.UTF-8";
  return testing_support::RunTool("mdir", {"-b", "-i", drive.HostPath(), "::"}, env).out;
}

RunResult Replix(const std::vector<std::string>& args, const std::string& drives,
                 const std::string& codePage = "") {
  std::map<std::string, std::string> env = {{"TESSARY_DRIVES", drives}};
  if (!codePage.empty()) env["TESSARY_CODEPAGE"] = codePage;
  return RunProgram(testing_support::ProgramPath("replix"), args, env);
}

// Files from a DOS disk with national names come off the image (as UTF-8 host names, their
// content byte for byte), and host names in the code page go onto it as DOS stores them.
TEST(NationalNames, BetweenAnImageAndTheHostBothWays) {
  TestDrive a(DriveKind::kFat12, 'A');
  TestDrive c(DriveKind::kHost, 'C');
  a.AddFile("CAFE.TXT", "caf\x82\r\n");
  a.AddFile("APFEL.TXT", "x");
  PatchEntryName(a, "CAFE    TXT", 3, '\x90');  // CAFÉ.TXT in code page 437
  PatchEntryName(a, "APFEL   TXT", 0, '\x8e');  // ÄPFEL.TXT
  std::string drives = a.DrivesEntry() + ";" + c.DrivesEntry();

  RunResult out = Replix({"A:\\*.*", "C:\\"}, drives);
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(out.out,
            "Created   C:\\CAF\u00c9.TXT\nCreated   C:\\\u00c4PFEL.TXT\n"
            "  2 file(s) created,  2 file(s) verified.\n");
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(HostListing(c.HostPath()), "caf\u00e9.txt \u00e4pfel.txt");
  EXPECT_EQ(testing_support::ReadHostFile(c.HostPath() + "/caf\u00e9.txt"), "caf\x82\r\n");

  // A lower-case argument is upper-cased through the code page's case map.
  WriteHostFile(c.HostPath() + "/m\u00fcller.txt");
  RunResult in = Replix({"C:\\m\u00fcller.txt", "A:\\"}, drives);
  EXPECT_EQ(in.err, "");
  EXPECT_EQ(in.out, "Created   A:\\M\u00dcLLER.TXT\n  1 file(s) created,  1 file(s) verified.\n");
  EXPECT_NE(testing_support::ReadHostFile(a.HostPath()).find("M\x9aLLER  TXT"), std::string::npos);
  EXPECT_EQ(MtoolsListing(a), "::/CAF\u00c9.TXT\n::/\u00c4PFEL.TXT\n::/M\u00dcLLER.TXT\n");
  EXPECT_EQ(a.Problems(), std::nullopt);

  // Code page 850 has the capital that 437 lacks.
  WriteHostFile(c.HostPath() + "/\u00e2ge.txt");
  RunResult in850 = Replix({"C:\\\u00e2ge.txt", "A:\\"}, drives, "850");
  EXPECT_EQ(in850.out, "Created   A:\\\u00c2GE.TXT\n  1 file(s) created,  1 file(s) verified.\n");
  EXPECT_NE(testing_support::ReadHostFile(a.HostPath()).find("\xb6GE     TXT"), std::string::npos);

  // A character that neither code page has makes the name invalid, and shows as such.
  RunResult lacking = Replix({"C:\\\u20ac.txt", "A:\\"}, drives);
  EXPECT_TRUE(lacking.err.starts_with("Invalid character in filespec: C:\\\ufffd.TXT\nUsage:"))
      << lacking.err;
  EXPECT_EQ(lacking.code, 4);
}

}  // namespace
