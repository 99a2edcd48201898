/*
 * Runs the filespec and name-list checks over tables of texts and compares the result, the
 * rewritten text and the exact message on standard error. Both checks edit their argument in
 * place, so Validate hands them a writable copy and CheckCases compares what is left in it.
 * ValidateTestFilespec gives ValidateFilespec the same signature as ValidateNameList, which lets
 * one table runner serve both. The later tests call the functions directly where the kind of
 * refusal or the exit code matters.
 */
#include "lib/filespec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/tests/lib_fixture.h"
#include "platform/process/process.h"
#include "testing/program_run.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

struct Outcome {
  int result;
  std::string text;    // the text after the call
  std::string errors;  // what went to standard error
};

using Check = int (*)(char*, FilespecKind);

/// ValidateFilespec for the test tool: 0 accepted, 1 refused for its shape, -1 refused for its
/// place.
int ValidateTestFilespec(char* filespec, FilespecKind kind) {
  FilespecRefusal refusal = ValidateFilespec(lib_testing::tool, filespec, kind);
  if (refusal == FilespecRefusal::kNone) return 0;
  // A missing directory and a missing drive both become -1, which no table row expects, so a
  // refusal for the wrong reason shows as a mismatch.
  return refusal == FilespecRefusal::kShape ? 1 : -1;
}

// Runs one check on a copy of `text`, which must leave room for the terminator in 256 bytes. The
// buffer is read only after the check has returned, so the outcome holds the normalised text.
Outcome Validate(Check check, const char* text, int kind) {
  char buffer[256] = {};
  std::strcpy(buffer, text);
  CaptureStderr();
  int result = check(buffer, static_cast<FilespecKind>(kind));
  return {result, buffer, GetCapturedStderr()};
}

struct Case {
  const char* text;
  int kind;
  int result;
  const char* normalised;  // the text afterwards (when accepted)
  const char* error;
};

// Compares the text only for accepted rows; a refused row carries an empty `normalised` that is
// not looked at. A failed expectation does not stop the loop, and each one names the text of its
// row.
void CheckCases(Check check, const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Case& c = cases[i];
    Outcome outcome = Validate(check, c.text, c.kind);
    EXPECT_EQ(outcome.result, c.result) << c.text;
    EXPECT_EQ(outcome.errors, c.error) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(outcome.text, c.normalised) << c.text;
    }
  }
}

TEST(ValidateNameListTest, Cases) {
  // Kind 1 fills a missing half with `*`, so "OLD" becomes "OLD.*" and ".BAK" becomes "*.BAK",
  // where kind 0 keeps "README" as it is and refuses ".TXT". Kind 3 takes a single name:
  // "NEW.TXT," passes because the empty item after the comma is dropped. "A.B.C,B.TXT" is reported
  // for its two names and not for the bad first one, so the number of names is checked before
  // their form.
  const Case cases[] = {
      {"*.TXT, *.DOC", 0, 0, "*.TXT,*.DOC", ""},
      {",,A.TXT,,B.TXT,", 0, 0, "A.TXT,B.TXT", ""},
      {"ABCDEFGH.TXT", 0, 0, "ABCDEFGH.TXT", ""},
      {"README", 0, 0, "README", ""},
      {"VERYLONGNAME.TXT", 0, 1, "", "\"VERYLONGNAME.TXT\" is not a valid filename.\n"},
      {"A.B.C", 0, 1, "", "\"A.B.C\" is not a valid filename.\n"},
      {"A.TEXT", 0, 1, "", "\"A.TEXT\" is not a valid filename.\n"},
      {"ABCDEFGHI", 0, 1, "", "\"ABCDEFGHI\" is not a valid filename.\n"},
      {"A.TXT,C:B.TXT", 0, 1, "", "\"C:B.TXT\" is not a valid filename.\n"},
      {"A\\B", 0, 1, "", "\"A\\B\" is not a valid filename.\n"},
      {".TXT", 0, 1, "", "You must specify a filename: .TXT\n"},
      {"", 0, 1, "", "You must specify a filename: \n"},
      {"..", 0, 1, "", "You must specify a filename: ..\n"},
      {"OLD", 1, 0, "OLD.*", ""},
      {".BAK", 1, 0, "*.BAK", ""},
      {".TXT", 1, 0, "*.TXT", ""},
      {"", 1, 0, "*.*", ""},
      {"..", 1, 0, "..", ""},
      {"OLD, .BAK,A.B", 1, 0, "OLD.*,*.BAK,A.B", ""},
      {"X*.T*", 3, 0, "X*.T*", ""},
      {"*", 3, 0, "*", ""},
      {"*.*", 3, 0, "*.*", ""},
      {"NEW.TXT,", 3, 0, "NEW.TXT", ""},
      {"*X.TXT", 3, 1, "", "Destination component may not have characters after \"*\"\n"},
      {"A.*X", 3, 1, "", "Destination component may not have characters after \"*\"\n"},
      {"A.TXT,B.TXT", 3, 1, "", "Multiple filenames not allowed in destination spec.\n"},
      {"A.B.C,B.TXT", 3, 1, "", "Multiple filenames not allowed in destination spec.\n"},
  };
  CheckCases(ValidateNameList, cases, std::size(cases));
}

// Maps drive C to a temporary directory with A1\B and DOCS in it and makes its root the current
// directory, so relative specs such as "DOCS...*.TXT" resolve there. GoogleTest builds a new
// fixture, and with it a new drive, for each test.
class ValidateFilespecTest : public testing::Test {
 protected:
  void SetUp() override {
    drive_.MakeDir("A1/B");
    drive_.MakeDir("DOCS");
    lib_testing::StartPlatformWith("C=" + drive_.path().string(), "C:\\");
  }
  testing_support::TempDir drive_;
};

TEST_F(ValidateFilespecTest, Cases) {
  // A backslash is inserted between a directory name and "...", but not after a drive's colon.
  // "C:\NOWHERE*\*.TXT" passes although no such directory exists, because a directory with a
  // wildcard is not part of the fixed path that must exist. A destination (kind 3) may name a
  // missing directory outright. The comma in "C:\X.TXT,Y.TXT" gets the wildcard message, not the
  // one about multiple filenames that ValidateNameList gives.
  const Case cases[] = {
      {"*.TXT *.DOC", 0, 0, "*.TXT,*.DOC", ""},
      {"DOCS...*.TXT", 0, 0, "DOCS\\...*.TXT", ""},
      {"C:...*.TXT", 0, 0, "C:...*.TXT", ""},
      {"\\...\\*.BAK", 0, 0, "\\...\\*.BAK", ""},
      {"C:\\A*\\B\\*.TXT", 0, 0, "C:\\A*\\B\\*.TXT", ""},
      {"C:\\NOWHERE*\\*.TXT", 0, 0, "C:\\NOWHERE*\\*.TXT", ""},
      {"C:\\DOCS\\README.TXT", 0, 0, "C:\\DOCS\\README.TXT", ""},
      {"A...B...C", 0, 1, "", "Multiple \"...\" not allowed.\n"},
      {"\\...\\SUB\\*.TXT", 0, 1, "", "Directories not allowed after \"...\"\n"},
      {"A,B\\*.TXT", 0, 1, "", "Multiple name-specs not allowed in directory paths.\n"},
      {".TXT", 0, 1, "", "You must specify a filename: .TXT\n"},
      {"DOCS\\", 0, 1, "", "You must specify a filename: \n"},
      {"C:\\DOCS\\NEW.*", 3, 0, "C:\\DOCS\\NEW.*", ""},
      {"C:\\NOWHERE\\X.TXT", 3, 0, "C:\\NOWHERE\\X.TXT", ""},
      {"C:\\...\\X.TXT", 3, 1, "", "\"...\" not allowed in destination filespec.\n"},
      {"C:\\A*\\X.TXT", 3, 1, "", "Wildcards not allowed in destination directory\n"},
      {"C:\\X.TXT,Y.TXT", 3, 1, "", "Wildcards not allowed in destination directory\n"},
      {"C:\\*X.TXT", 3, 1, "", "Destination component may not have characters after \"*\"\n"},
  };
  CheckCases(ValidateTestFilespec, cases, std::size(cases));
}

TEST_F(ValidateFilespecTest, MissingFixedDirectoryOrDriveIsRefused) {
  constexpr FilespecRefusal kNoDirectory = FilespecRefusal::kNoDirectory;
  constexpr FilespecRefusal kNoDrive = FilespecRefusal::kNoDrive;
  struct Case {
    const char* spec;
    const char* error;
    FilespecRefusal refusal;
    int code;
    // Only the last row overrides this: a destination may lie in a directory that does not exist
    // yet, but its drive must be mapped.
    FilespecKind kind = kSourceSpec;
  } cases[] = {
      {"C:\\NOWHERE\\*.TXT", "TEST: Path not found: C:\\NOWHERE\\\n", kNoDirectory, 1},
      {"C:\\NOWHERE\\...\\*.TXT", "TEST: Path not found: C:\\NOWHERE\\\n", kNoDirectory, 1},
      {"NOWHERE\\A1\\README.TXT", "TEST: Path not found: NOWHERE\\A1\\\n", kNoDirectory, 1},
      {"q:\\*.TXT", "TEST: Invalid drive q: (neither the drive file nor TESSARY_DRIVES maps it)\n",
       kNoDrive, 4},
      {"1:*.TXT", "TEST: Invalid drive 1: (neither the drive file nor TESSARY_DRIVES maps it)\n",
       kNoDrive, 4},
      {"Q:\\BAK\\", "TEST: Invalid drive Q: (neither the drive file nor TESSARY_DRIVES maps it)\n",
       kNoDrive, 4, kDestinationSpec},
  };
  for (const Case& c : cases) {
    char buffer[256] = {};
    std::strcpy(buffer, c.spec);
    CaptureStderr();
    FilespecRefusal refusal = ValidateFilespec(lib_testing::tool, buffer, c.kind);
    EXPECT_EQ(refusal, c.refusal) << c.spec;
    EXPECT_EQ(FilespecExitCode(refusal), c.code) << c.spec;
    EXPECT_EQ(GetCapturedStderr(), c.error) << c.spec;
  }
}

// The shape alone says nothing of the drive or the directory; the place alone looks at nothing
// but them.
TEST_F(ValidateFilespecTest, ShapeAndPlaceAreCheckedApart) {
  // Neither drive Q nor the directory exists, yet the shape check passes without a message.
  char spec[256] = "Q:\\NOWHERE\\*.TXT";
  std::string unmatched;
  CaptureStderr();
  EXPECT_EQ(CheckFilespecShape(spec, kSourceSpec, unmatched), 0);
  EXPECT_EQ(GetCapturedStderr(), "");
  // The name has two dots, which the shape check would refuse, but DOCS exists and that is all the
  // place check asks.
  char misshapen[256] = "C:\\DOCS\\A.B.C";
  CaptureStderr();
  EXPECT_EQ(CheckFilespecPlace(lib_testing::tool, misshapen, kSourceSpec, ""),
            FilespecRefusal::kNone);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(FilespecExitCode(FilespecRefusal::kNone), 0);
  EXPECT_EQ(FilespecExitCode(FilespecRefusal::kShape), 4);
}

// A control byte cannot stand in a name: it is refused before the drive or the fixed
// directory is looked at, in every kind of filespec and name list. 0x7F stands for a character
// that the code page lacks, which the output shows as the replacement character.
TEST_F(ValidateFilespecTest, ControlBytesAreRefusedFirst) {
  std::string bytes;
  // Zero is left out because it would end the C string.
  for (int c = 1; c < 0x20; ++c) bytes += static_cast<char>(c);
  bytes += '\x7F';
  for (char c : bytes) {
    std::string at(1, c);
    // The byte stands in the name, in a missing directory and on an unmapped drive. The last two
    // would get a place message if the drive or directory were looked at first.
    for (const std::string& spec :
         {"C:\\...*.TXT" + at, "C:\\NOWHERE" + at + "\\*.TXT", "Q:\\" + at}) {
      for (FilespecKind kind : {kSourceSpec, kDestinationSpec}) {
        std::string shown = spec;
        // Bytes below 0x20 appear as `?` in the message; 0x7F is written to standard error
        // unchanged.
        if (c != '\x7F') shown[spec.find(c)] = '?';
        Outcome outcome = Validate(ValidateTestFilespec, spec.c_str(), kind);
        EXPECT_EQ(outcome.result, 1) << int(c);
        EXPECT_EQ(outcome.errors, "Invalid character in filespec: " + shown + "\n") << int(c);
      }
    }
    std::string shown = c == '\x7F' ? at : "?";
    for (int kind : {kSourceSpec, kNameListSpec, kDestinationSpec}) {
      Outcome outcome = Validate(ValidateNameList, ("A" + at + ".TXT").c_str(), kind);
      EXPECT_EQ(outcome.result, 1) << int(c);
      EXPECT_EQ(outcome.errors, "\"A" + shown + ".TXT\" is not a valid filename.\n") << int(c);
    }
  }
}

TEST_F(ValidateFilespecTest, InsertedBackslashMustFit) {
  // 249 letters and the 6 characters of "...*.T" make 255, which with the terminator just fills
  // the 256-byte buffer. The backslash due before "..." would need one byte more, so the spec is
  // refused and the message shows it without the backslash.
  std::string spec = std::string(249, 'A') + "...*.T";
  Outcome outcome = Validate(ValidateTestFilespec, spec.c_str(), kSourceSpec);
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.errors, "Filespec too long: " + spec + "\n");
}

}  // namespace
