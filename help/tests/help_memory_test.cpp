// Loading a help file whose text needs more memory than the program has free
// (TESSARY_MEMORY): "Insufficient memory" and exit code 4, and a text that just fits loads.

#include <gtest/gtest.h>

#include <string>

#include "help/help_file.h"
#include "platform/process/process.h"
#include "testing/memory_drive.h"

namespace guida {
namespace {

using testing_support::ReadLog;
using testing_support::StartWithMemoryDrive;

// One topic "A" at offset 0, then the text.
std::string HelpWithText(const std::string& text) {
  TopicRecord record;
  record.name[0] = 'A';
  record.next = -1;
  uint8_t raw[kTopicRecordSize];
  EncodeTopicRecord(record, raw);
  return std::string("\x01\x00\x00\x00", 4) +
         std::string(reinterpret_cast<char*>(raw), sizeof raw) + text;
}

struct HelpMemoryTest : testing::Test {
  /// Loads a help file with `textBytes` of text while the program has `freeBytes` of memory;
  /// the exit code (-1 when loading returned) and the error stream.
  std::pair<int, std::string> Load(size_t textBytes, size_t freeBytes) {
    EXPECT_EQ(StartWithMemoryDrive({{"GUIDA.HLP", HelpWithText(std::string(textBytes, 'x'))}}, log,
                                   {.memory = std::to_string(freeBytes)}),
              0);
    int code = -1;
    testing::internal::CaptureStderr();
    try {
      LoadHelpFile("GUIDA.HLP", help);
    } catch (const dos::ProgramExit& exit) {
      code = exit.code;
    }
    return {code, testing::internal::GetCapturedStderr()};
  }

  ReadLog log;
  HelpFile help;
};

TEST_F(HelpMemoryTest, TextLargerThanTheFreeMemoryIsRefused) {
  EXPECT_EQ(Load(100000, 99999), std::make_pair(4, std::string("Insufficient memory\n")));
}

TEST_F(HelpMemoryTest, TextThatFitsTheFreeMemoryLoads) {
  EXPECT_EQ(Load(100000, 100000), std::make_pair(-1, std::string()));
  EXPECT_EQ(help.textLength, 100000u);
}

}  // namespace
}  // namespace guida
