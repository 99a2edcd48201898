#include "filetools/confirm.h"

#include <cstdio>
#include <cstring>

#include "lib/text.h"
#include "platform/process/process.h"
#include "platform/services/dos.h"
#include "platform/services/shown_text.h"

namespace {

// At the start of an answer, this and kControlC quit in AskItem just as Q does.
constexpr char kEscape = 27;
constexpr char kControlC = 3;

/// Reads one answer line and gives its first character upper-cased, '\n' for an empty line;
/// false at the end of the input.
[[nodiscard]] bool ReadAnswer(char& first) {
  std::fflush(stdout);
  char answer[6] = {};
  if (dos::ReadAnswerLine(dos::kStdIn, answer) < 0) {
    // Nobody typed a line end, so end the question's line before whatever follows.
    std::fputs("\n", stdout);
    return false;
  }
  first = answer[0] == '\0' ? '\n' : UpperChar(answer[0]);
  return true;
}

}  // namespace

bool ConfirmGroup(const char* question, const char* spec) {
  std::printf(question, spec);
  char answer = 0;
  if (!ReadAnswer(answer)) dos::EndProgram(1);
  if (answer == 'I') return true;
  if (answer != 'Y') dos::EndProgram(1);
  return false;
}

void ShowAnswerKey() {
  std::fputs("Answer <ENTER>, N(o), Y(es), Q(uit), or A(ll)\n", stdout);
}

// An unknown answer, such as "maybe", repeats the question.
ItemAnswer AskItem(const char* question, const char* path) {
  for (;;) {
    std::printf(question, dos::ShownText(path).c_str());
    char answer = 0;
    if (!ReadAnswer(answer)) return ItemAnswer::kQuit;
    switch (answer) {
      case 'Y':
        return ItemAnswer::kYes;
      case 'N':
      case '\n':
        return ItemAnswer::kNo;
      case 'A':
        return ItemAnswer::kAll;
      case 'Q':
      case kEscape:
      case kControlC:
        return ItemAnswer::kQuit;
    }
  }
}

void ConfirmRemoval(RemovalOptions& options, const char* groupQuestion) {
  // A spec without wildcards, such as A.TMP, skips the group question.
  bool wild = std::strpbrk(options.spec, "*?") != nullptr;
  if (!options.noConfirm && !options.individually && wild)
    options.individually = ConfirmGroup(groupQuestion, options.spec);
  if (options.individually) ShowAnswerKey();
}

ItemAnswer DecideItem(RemovalOptions& options, const char* itemQuestion, const char* refusal,
                      const char* path) {
  if (!options.individually) return ItemAnswer::kYes;
  // The entry asked about is the one that goes: the drive's identity of it is taken before the
  // question and compared after the answer.
  dos::FileIdentity asked, now;
  bool known = dos::GetFileIdentity(path, asked) == 0;
  ItemAnswer answer = AskItem(itemQuestion, path);
  if (answer == ItemAnswer::kAll) options.individually = false;
  if (answer != ItemAnswer::kAll && answer != ItemAnswer::kYes) return answer;
  if (known && dos::GetFileIdentity(path, now) == 0 && !(now == asked)) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s %s: another entry took its place while the question waited\n", refusal,
                 dos::ShownText(path).c_str());
    return ItemAnswer::kReplaced;
  }
  return ItemAnswer::kYes;
}
