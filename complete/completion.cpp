/*
 * Splits a typed word into a directory part and a last component, then asks the DOS services which
 * drives and entries continue it. CompleteWord chooses the sources: AddDrives tests drive letters,
 * AddEntries searches one directory, and both append to the same list, drives first.
 */
#include "complete/completion.h"

#include <cctype>
#include <cstring>

#include "platform/services/code_page.h"
#include "platform/services/dos.h"
#include "platform/services/drive_table.h"

namespace complete {

namespace {

constexpr uint8_t kEveryEntry = dos::kAttrDirectory | dos::kAttrHidden | dos::kAttrSystem;

bool BeginsWith(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (dos::UpperChar(static_cast<unsigned char>(text[i])) !=
        dos::UpperChar(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

void AddDrives(const std::string& word, std::vector<std::string>& out) {
  for (int d = 0; d < 26; ++d) {
    std::string letter(1, static_cast<char>('A' + d));
    if (dos::FindDrive(d) != nullptr && BeginsWith(letter, word)) out.push_back(letter + ":\\");
  }
}

// A long name is matched in the code page, as the word is; one the code page cannot hold
// matches nothing.
bool LongNameBeginsWith(const std::string& longName, const std::string& prefix) {
  std::string inCodePage;
  return !longName.empty() && dos::Utf8ToCodePage(longName, inCodePage) &&
         BeginsWith(inCodePage, prefix);
}

void AddEntries(const std::string& word, std::vector<std::string>& out) {
  // The directory part keeps its separator, so it can be put back unchanged: "C:\DO" splits into
  // "C:\" and "DO", "C:DO" into "C:" and "DO"; a word with neither character is all prefix.
  size_t cut = word.find_last_of("\\:");
  std::string directory = cut == std::string::npos ? "" : word.substr(0, cut + 1);
  std::string prefix = word.substr(directory.size());
  dos::FindData data;
  if (dos::FindFirst((directory + "*.*").c_str(), kEveryEntry, data) != 0) return;
  do {
    std::string name = data.name;
    // Here continue jumps to the FindNext test, so a skipped entry still advances the search.
    if (name == "." || name == "..") continue;
    if (!BeginsWith(name, prefix) && !LongNameBeginsWith(data.longName, prefix)) continue;
    out.push_back(directory + name + ((data.attribute & dos::kAttrDirectory) ? "\\" : ""));
  } while (dos::FindNext(data) == 0);
}

}  // namespace

std::vector<std::string> CompleteWord(const std::string& word) {
  std::vector<std::string> out;
  // A letter and colon yield at most that drive's root, without its entries.
  if (word.size() == 2 && word[1] == ':' && std::isalpha(static_cast<unsigned char>(word[0]))) {
    AddDrives(word.substr(0, 1), out);
    return out;
  }
  // An empty word matches each drive found; two or more characters could not begin a one-letter
  // name.
  if (word.size() <= 1) AddDrives(word, out);
  AddEntries(word, out);
  return out;
}

}  // namespace complete
