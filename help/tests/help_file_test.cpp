/*
 * Loads help files from a memory drive and checks the table, the text, the topic search, and the
 * exit code and message when loading fails. HelpBytes builds the file image, valid or deliberately
 * damaged, and the fixture's Load puts it on the drive, runs LoadHelpFile and turns a program exit
 * into an Outcome. The loaded data stays in the fixture's help member, where the tests search it
 * with FindTopic. The read log shows the size of each read and can make a chosen read fail.
 */
#include "help/help_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/process/process.h"
#include "platform/services/dos_error.h"
#include "testing/memory_drive.h"

namespace guida {
namespace {

using testing_support::ReadLog;
using testing_support::StartWithMemoryDrive;

struct Record {
  std::string name;
  uint32_t offset;
  int16_t next;
};

// Low byte first, as the header stores it: 1 gives 01 00 and -1 gives FF FF.
std::string Int16(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
}

// A help file with the header, the records as given and the text.
std::string HelpBytes(int count, int first, const std::vector<Record>& records,
                      const std::string& text) {
  // The count is written as given and not taken from the records, so a test can make a header that
  // disagrees with its table.
  std::string bytes = Int16(count) + Int16(first);
  for (const Record& r : records) {
    TopicRecord record;
    // A name that fills the whole field is copied without a terminating zero, which the
    // damaged-table test relies on.
    std::memcpy(record.name, r.name.data(), std::min<size_t>(r.name.size(), kTopicNameSize));
    record.offset = r.offset;
    record.next = r.next;
    uint8_t raw[kTopicRecordSize];
    EncodeTopicRecord(record, raw);
    bytes.append(reinterpret_cast<char*>(raw), kTopicRecordSize);
  }
  return bytes + text;
}

struct Outcome {
  int code = -1;  // -1 when loading returned
  std::string err;
};

struct HelpFileTest : testing::Test {
  // The content is stored as GUIDA.HLP whatever name is typed, so typing another name tests a file
  // that is not there.
  Outcome Load(const std::string& content, const std::string& typed = "GUIDA.HLP") {
    EXPECT_EQ(StartWithMemoryDrive({{"GUIDA.HLP", content}}, log), 0);
    Outcome outcome;
    testing::internal::CaptureStderr();
    // ProgramExit is caught here so that the stderr capture is ended on both paths; Google Test
    // allows one such capture at a time.
    try {
      LoadHelpFile(typed.c_str(), help);
    } catch (const dos::ProgramExit& exit) {
      outcome.code = exit.code;
    }
    outcome.err = testing::internal::GetCapturedStderr();
    return outcome;
  }
  ReadLog log;
  HelpFile help;
};

// The lines start at offsets 0, 6 and 11, and the whole text is 16 bytes long. The records below
// use these offsets.
const std::string kText = "zero\r\none\r\ntwo\r\n";

TEST_F(HelpFileTest, LoadsTheTableAndTextAndSearchesInListOrder) {
  // Stored R, P, Q; the list runs P -> Q -> R.
  Outcome outcome = Load(HelpBytes(3, 1, {{"R", 11, -1}, {"P", 0, 2}, {"Q", 6, 0}}, kText));
  EXPECT_EQ(outcome.code, -1);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(help.topicCount, 3);
  EXPECT_EQ(help.textLength, kText.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(help.helpText), help.textLength), kText);
  EXPECT_STREQ(help.topics[0].name, "R");
  EXPECT_EQ(FindTopic(help, "q"), 6u);
  EXPECT_EQ(FindTopic(help, "R"), 11u);
  EXPECT_EQ(FindTopic(help, "S"), std::nullopt);
}

TEST_F(HelpFileTest, FindTopicTakesThePrefixWithoutCaseAndTheFirstInListOrder) {
  Load(HelpBytes(4, 0, {{"AB", 0, 1}, {"A", 6, 2}, {"abc", 11, 3}, {"ABD", 6, -1}}, kText));
  // The list runs AB, A, abc, ABD. AB comes first and begins with "a", so it wins over the exact
  // match A behind it.
  EXPECT_EQ(FindTopic(help, "a"), 0u);
  // AB and A are shorter than the typed name and do not match; the typed name must be a prefix of
  // the topic, not the other way round.
  EXPECT_EQ(FindTopic(help, "abc"), 11u);
  EXPECT_EQ(FindTopic(help, "ABC"), 11u);
  EXPECT_EQ(FindTopic(help, "abd"), 6u);
  EXPECT_EQ(FindTopic(help, "ABCD"), std::nullopt);
  for (const char* name : {"ABC", "abc"}) {
    // Both spellings of the stored name are tried, so case is ignored on the topic's side as well
    // as on the typed side.
    Load(HelpBytes(2, 0, {{"A", 0, 1}, {name, 6, -1}}, kText));
    EXPECT_EQ(FindTopic(help, "ab"), 6u) << name;
  }
}

TEST_F(HelpFileTest, AFileWithoutTopicsIsTheHeaderAndTheText) {
  Outcome outcome = Load(HelpBytes(0, -1, {}, kText));
  EXPECT_EQ(outcome.code, -1);
  EXPECT_EQ(help.textLength, kText.size());
  EXPECT_EQ(FindTopic(help, "A"), std::nullopt);
}

TEST_F(HelpFileTest, AFileThatCannotBeOpenedIsReportedWithThePathAsTyped) {
  Outcome outcome = Load(kText, "c:missing.hlp");
  EXPECT_EQ(outcome.code, 4);
  EXPECT_EQ(outcome.err,
            "GUIDA: Can't read GUIDA file c:missing.hlp\n"
            "c:missing.hlp: No such file or directory\n"
            "GUIDA is not properly installed.\n");
}

TEST_F(HelpFileTest, NoTextOrAFileShorterThanItsTableIsInsufficientMemory) {
  // In turn: a full table with no text after it, a table one record short of its count, a header
  // cut off after one byte, and an empty file. All four end in the same message.
  for (const std::string& content :
       {HelpBytes(2, 0, {{"A", 0, 1}, {"B", 0, -1}}, ""), HelpBytes(2, 0, {{"A", 0, 1}}, ""),
        std::string("\x01"), std::string()}) {
    Outcome outcome = Load(content);
    EXPECT_EQ(outcome.code, 4);
    EXPECT_EQ(outcome.err, "Insufficient memory\n");
  }
}

TEST_F(HelpFileTest, ADamagedTopicTableIsRefused) {
  std::string longName(kTopicNameSize, 'N');
  // The bounds are exact: an offset of 16 equals the text size and is already one too far, and
  // with two records a next of 2 is one past the last. In the three-record case the chain runs A,
  // B, C and back to B, so a check for a return to the first topic alone would miss it.
  std::vector<std::string> damaged = {
      HelpBytes(101, 0, {}, kText),  // more than the table holds
      HelpBytes(-1, -1, {}, kText),  // a negative count
      HelpBytes(1, 0, {{"A", static_cast<uint32_t>(kText.size()), -1}}, kText),  // offset
      HelpBytes(1, 1, {{"A", 0, -1}}, kText),                           // firstTopic outside
      HelpBytes(1, -2, {{"A", 0, -1}}, kText),                          // firstTopic below -1
      HelpBytes(2, 0, {{"A", 0, 2}, {"B", 0, -1}}, kText),              // next outside
      HelpBytes(2, 0, {{"A", 0, 1}, {"B", 0, 0}}, kText),               // a looping chain
      HelpBytes(3, 0, {{"A", 0, 1}, {"B", 0, 2}, {"C", 0, 1}}, kText),  // B met twice
      HelpBytes(1, 0, {{longName, 0, -1}}, kText),                      // no terminator
  };
  for (size_t i = 0; i < damaged.size(); ++i) {
    Outcome outcome = Load(damaged[i]);
    EXPECT_EQ(outcome.code, 4) << i;
    EXPECT_EQ(outcome.err, "GUIDA: GUIDA.HLP is not a valid help file\n") << i;
  }
}

TEST_F(HelpFileTest, ALargeTextIsReadInPiecesOfAtMost65520Bytes) {
  std::string text(200000, 'x');
  text.replace(text.size() - 2, 2, "\r\n");
  Outcome outcome = Load(HelpBytes(1, 0, {{"A", 0, -1}}, text));
  EXPECT_EQ(outcome.code, -1);
  // Two header numbers of 2 bytes, one 32-byte record, then the text: 3 * 65520 + 3440 = 200000.
  EXPECT_EQ(log.requested, (std::vector<size_t>{2, 2, 32, 65520, 65520, 65520, 3440}));
  EXPECT_EQ(std::memcmp(help.helpText, text.data(), text.size()), 0);
}

TEST_F(HelpFileTest, AReadErrorIsReportedAndTheUnreadRestIsBlank) {
  std::string text(100000, 'x');
  log.failAt = 5;  // the second read of the text
  Outcome outcome = Load(HelpBytes(0, -1, {}, text));
  // Loading returns in spite of the failed read, unlike the refusals above, which exit with code
  // 4.
  EXPECT_EQ(outcome.code, -1);
  EXPECT_EQ(outcome.err, std::string("Read error on GUIDA.HLP: ") +
                             dos::DosErrorText(dos::kErrorReadFault) + "\n");
  std::string loaded(reinterpret_cast<const char*>(help.helpText), help.textLength);
  // The first 65520 bytes arrived; the other 34480 are spaces, and textLength still covers the
  // full 100000.
  EXPECT_EQ(loaded, std::string(65520, 'x') + std::string(100000 - 65520, ' '));
}

}  // namespace
}  // namespace guida
