/*
 * Runs a built tool on the fixture's drive, then checks which paths survived. The tool learns of
 * the drive through the environment passed to it.
 */
#include "filetools/tests/removal_fixture.h"

namespace removal_testing {

std::string Usage(const std::string& syntax) {
  // Tests compare this text whole, so the tab and the space before the first line end count.
  return "Usage:\t" + syntax +
         " \n  +ASH -ASH /EXCLUDE:file.ext  /?\n"
         "  /BEFORE:date:time /SINCE:date:time /ON:date:time /BIGGER:size /SMALLER:size\n"
         "  /NOCONFIRM /NOLIST /PROMPT (syn. /INDIVIDUALLY)\n"
         "V2.0 Jan 11 1993\n"
         "Part of the Tessary file tools; free to use and to share.\n";
}

RunResult RemovalTest::Run(const std::string& program, const std::vector<std::string>& args,
                           const std::string& input) const {
  return testing_support::RunProgram(testing_support::ProgramPath(program), args,
                                     drive.Environment(), input);
}

void RemovalTest::ExpectKept(const std::vector<std::string>& kept) const {
  // Runs even when `kept` is empty; ExpectGone leaves the drive's condition unchecked.
  EXPECT_EQ(drive.Problems(), std::nullopt);
  for (const std::string& path : kept) EXPECT_TRUE(drive.Exists(path)) << path << " is gone";
}

void RemovalTest::ExpectGone(const std::vector<std::string>& gone) const {
  for (const std::string& path : gone) EXPECT_FALSE(drive.Exists(path)) << path << " is left";
}

std::string KindName(const ::testing::TestParamInfo<DriveKind>& info) {
  return testing_support::DriveKindName(info.param);
}

}  // namespace removal_testing
