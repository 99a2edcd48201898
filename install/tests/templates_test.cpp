// Batch templates: the keyword search, and every "*.GBA" of the installer's directory turned
// into the .BAT beside it, by runs of the installer and by the step called on its run.

#include "install/templates.h"

#include <gtest/gtest.h>

#include <string>

#include "install/tests/install_fixture.h"

namespace install_test {
namespace {

TEST(FindTextNoCase, FindsTheFirstOccurrenceInAnyCase) {
  struct Case {
    const char* text;
    const char* keyword;
    int position;  // -1: not found
  };
  // "%CVPATH and more" lacks its closing percent sign and is no match. In "%%CVPATH%" the
  // comparison from the first percent sign fails, and the search must still try position 1.
  const Case cases[] = {
      {"GUIDA %CVPATH%\\X", "%CVPATH%", 6},
      {"a %cvpath% %CVPATH%", "%CVPATH%", 2},
      {"%CvPath%", "%CVPATH%", 0},
      {"%CVPATH and more", "%CVPATH%", -1},
      {"%%CVPATH%", "%CVPATH%", 1},
      {"xxPaTh", "path", 2},
      {"anything", "", 0},
      {"", "%CVPATH%", -1},
  };
  for (const Case& c : cases) {
    const char* found = FindTextNoCase(c.text, c.keyword);
    EXPECT_EQ(found ? found - c.text : -1, c.position) << c.text << " / " << c.keyword;
  }
}

/// A run that installs without updating AUTOEXEC.BAT.
const std::string kNoUpdate = "N\nY\n";
// After N to the first question no boot drive is asked for and Confirm names no AUTOEXEC.BAT; the
// PATH reminder then replaces the re-boot advice of UpdatedReport.
const std::string kNoUpdateErr = kAskUpdate + Confirm("C:\\TOOLS") + kInstalled + kSetPath;

// A line longer than a line buffer whose second piece begins with '@': no line start.
const std::string kLongLine = "REM " + std::string(251, 'r') + "@ECHO\r\n";

// Mixes spellings that must be replaced with text that must survive: a keyword without its last
// percent sign, an '@' inside a line, and an '@' opening the second piece of a long line.
const std::string kTemplate =
    "@ECHO OFF\r\n"
    "GUIDA %cvpath%\\TESSARY.HLP %1\r\n"
    "COPY %CvPath%\\A %CVPATH%\\B\r\n"
    "ECHO %CVPATH stays, and so does a@b\r\n" +
    kLongLine;

// Only the first line depends on the DOS version, so the caller passes it, without its line end;
// the rest is the same for a run into C:\TOOLS.
std::string Expanded(const std::string& echo) {
  return echo +
         "\r\n"
         "GUIDA C:\\TOOLS\\TESSARY.HLP %1\r\n"
         "COPY C:\\TOOLS\\A C:\\TOOLS\\B\r\n"
         "ECHO %CVPATH stays, and so does a@b\r\n" +
         kLongLine;
}

TEST(ExpandTemplates, WritesEachTemplateAsBatchFile) {
  Installation installation;
  installation.c.AddFile(installation.InDirectory("RUN.GBA"), kTemplate);
  installation.c.AddFile(installation.InDirectory("RUN.BAT"), "old contents\r\n");
  installation.c.AddFile(installation.InDirectory("UNIX.GBA"), "@CD %CVPATH%\nDIR\n");
  // 0x22 is the hidden and archive attributes together; a hidden template is passed over without
  // an error.
  installation.c.AddFile(installation.InDirectory("HIDDEN.GBA"), "ECHO %CVPATH%\r\n", 0x22);
  RunResult result = installation.Run(kNoUpdate);
  EXPECT_EQ(result.err, kNoUpdateErr);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(installation.c.ReadFile("TOOLS\\RUN.BAT"), Expanded("@ECHO OFF"));
  EXPECT_EQ(installation.c.ReadFile("TOOLS\\UNIX.BAT"), "@CD C:\\TOOLS\r\nDIR\r\n");
  EXPECT_FALSE(installation.c.Exists("TOOLS\\HIDDEN.BAT"));
}

TEST(ExpandTemplates, AtSignRemovedOnlyBeforeDos330) {
  // 3.20 tests the near side of the limit and 3.30 the limit itself. The '@' within a line and the
  // one after 255 characters stay under each version.
  const std::pair<const char*, const char*> versions[] = {
      {"3.20", "ECHO OFF"}, {"3.30", "@ECHO OFF"}, {"3.00", "ECHO OFF"}};
  for (auto [version, echo] : versions) {
    Installation installation;
    installation.c.AddFile(installation.InDirectory("RUN.GBA"), kTemplate);
    RunResult result = installation.Run(kNoUpdate, {{"TESSARY_DOS_VERSION", version}});
    EXPECT_EQ(result.err, kNoUpdateErr) << version;
    EXPECT_EQ(installation.c.ReadFile("TOOLS\\RUN.BAT"), Expanded(echo)) << version;
  }
}

TEST(ExpandTemplates, NoTemplateWritesNothing) {
  Installation installation;
  installation.c.AddFile("AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
  RunResult result = installation.Run(kUpdateOnC);
  EXPECT_EQ(result.err, UpdateQuestions() + UpdatedReport());
  EXPECT_EQ(result.code, 0);
  for (const std::string& name : installation.c.List("TOOLS"))
    EXPECT_EQ(name.find(".BAT"), std::string::npos) << name;
}

TEST(ExpandTemplates, ShippedTemplatesNameTheSuiteDirectory) {
  Installation installation;
  for (const char* name : {"HELP.GBA", "TSPATH.GBA"})
    std::filesystem::copy_file(testing_support::ProgramPath(name),
                               installation.HostDirectory() / name);
  RunResult result = installation.Run(kNoUpdate);
  EXPECT_EQ(result.err, kNoUpdateErr);
  EXPECT_EQ(installation.c.ReadFile("TOOLS\\HELP.BAT"),
            "@ECHO OFF\r\n"
            "REM Shows the Tessary help file, opened on the topic given as the first argument.\r\n"
            "GUIDA C:\\TOOLS\\TESSARY.HLP %1\r\n");
  // %PATH% must come through unexpanded: only the installer's keyword is replaced, so the batch
  // file uses the PATH of the session that runs it.
  EXPECT_EQ(installation.c.ReadFile("TOOLS\\TSPATH.BAT"),
            "@ECHO OFF\r\n"
            "REM Puts the Tessary directory first in the PATH of this session.\r\n"
            "PATH C:\\TOOLS;%PATH%\r\n");
}

TEST(ExpandTemplates, ReadOnlyBatchFileFailsTheInstallation) {
  Installation installation;
  installation.c.AddFile("AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
  installation.c.AddFile(installation.InDirectory("RUN.GBA"), kTemplate);
  installation.c.AddFile(installation.InDirectory("RUN.BAT"), "kept\r\n", 0x21);
  RunResult result = installation.Run(kUpdateOnC);
  EXPECT_EQ(result.err, UpdateQuestions() + "Can't create C:\\TOOLS\\RUN.BAT: Permission denied\n" +
                            kNotInstalled);
  EXPECT_EQ(result.code, 4);
  EXPECT_EQ(installation.c.ReadFile("TOOLS\\RUN.BAT"), "kept\r\n");
  // An untouched AUTOEXEC.BAT and no backup show that a template failure stops the run before the
  // update changes any boot file.
  EXPECT_EQ(installation.c.ReadFile("AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
  EXPECT_FALSE(installation.c.Exists("AUTOEXEC.BAK"));
}

TEST(ExpandTemplates, LineGrowingPast255CharactersFails) {
  Installation installation("SUITE\\TESSARY");
  // The keyword has 8 characters and C:\SUITE\TESSARY has 16, so a replacement adds 8: 239 + 8 + 8
  // = 255 still fits, 240 + 8 + 8 = 256 does not.
  std::string fits = std::string(239, 'f') + "%CVPATH%";     // 255 once expanded
  std::string tooLong = std::string(240, 'g') + "%CVPATH%";  // 256 once expanded
  installation.c.AddFile(installation.InDirectory("FITS.GBA"), fits + "\r\n");
  RunResult result = installation.Run(kNoUpdate);
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(installation.c.ReadFile("SUITE\\TESSARY\\FITS.BAT"),
            std::string(239, 'f') + "C:\\SUITE\\TESSARY\r\n");

  // The short first line makes the expected line number 2, so a message that did not count lines
  // would fail.
  installation.c.AddFile(installation.InDirectory("FITS.GBA"), "ECHO\r\n" + tooLong + "\r\n");
  result = installation.Run(kNoUpdate);
  EXPECT_EQ(result.err, kAskUpdate + Confirm("C:\\SUITE\\TESSARY") +
                            "Line 2 of C:\\SUITE\\TESSARY\\FITS.GBA would be longer than 255 "
                            "characters\n" +
                            kNotInstalled);
  EXPECT_EQ(result.code, 4);
  // The first run had written FITS.BAT, so its absence shows that a failed run leaves neither the
  // earlier file nor a partial one.
  EXPECT_FALSE(installation.c.Exists("SUITE\\TESSARY\\FITS.BAT"));
}

// The step called in this process: the run alone says where the templates are, what goes in
// for the keyword and whether "@" stays; an image's directory ends up clean.
TEST(ExpandTemplates, TheRunDecidesWhereAndWhat) {
  // The runs above use a host directory as C:; here the step also has to work on a FAT12 image.
  for (DriveKind kind : {DriveKind::kHost, DriveKind::kFat12}) {
    SCOPED_TRACE(testing_support::DriveKindName(kind));
    TestDrive drive(kind, 'C');
    drive.AddFile("KIT\\RUN.GBA", kTemplate);
    StartPlatformOn(drive);
    InstallRun run = ToolsRun();
    // The templates are now in C:\KIT while the install directory is still C:\TOOLS: RUN.BAT has
    // to appear in KIT but name TOOLS.
    std::snprintf(run.installerDirectory, sizeof run.installerDirectory, "C:\\KIT\\");
    run.atSignSupported = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExpandTemplates(run), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A DOS disk reset writes out buffered data, so it comes before the test reads the drive from
    // outside.
    EXPECT_EQ(dos::DiskReset(), 0);
    EXPECT_EQ(drive.List("KIT"), (std::vector<std::string>{"RUN.BAT", "RUN.GBA"}));
    EXPECT_EQ(drive.ReadFile("KIT\\RUN.BAT"), Expanded("ECHO OFF"));
    EXPECT_EQ(drive.Problems(), std::nullopt);
  }
}

}  // namespace
}  // namespace install_test
