#pragma once

// The questions of ZAPF and PRUNA: one for the whole group and one per item, written to the
// standard output and answered on the standard input.

#include "filetools/removal.h"

/// What a per-item answer asks for. kReplaced: yes, but another entry took the item's place
/// while the question waited, which has been said.
enum class ItemAnswer { kYes, kNo, kAll, kQuit, kReplaced };

/// Asks `question` (a format with one %s for `spec`): true for I (confirm individually),
/// false for Y; any other answer, and the end of the input, ends the program with exit code 1.
[[nodiscard]] bool ConfirmGroup(const char* question, const char* spec);

/// Writes the key to the per-item answers.
void ShowAnswerKey();

/// Asks `question` (a format with one %s for `path`) until the answer is one of the seven;
/// an empty line is kNo, Q, ESC and Ctrl-C are kQuit, and so is the end of the input.
ItemAnswer AskItem(const char* question, const char* path);

/// Steps before the walk: the group question when the filespec has a wildcard and neither
/// /NOCONFIRM nor /PROMPT was given, then the answer key when items are to be confirmed.
void ConfirmRemoval(RemovalOptions& options, const char* groupQuestion);

/// Whether the item at `path` goes: kYes, kNo, kQuit, or kReplaced after "%s %s: another entry
/// took its place while the question waited\n" with `refusal` ("Can't delete") and the path.
/// Asks only while confirming individually; an answer A stops the questions and takes this and
/// every later item.
ItemAnswer DecideItem(RemovalOptions& options, const char* itemQuestion, const char* refusal,
                      const char* path);
