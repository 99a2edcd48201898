/*
 * Translates single bytes of a DOS code page to Unicode and back and maps their case, by looking
 * them up in one table per code page that iconv fills. SelectCodePage builds a table the first
 * time its page is asked for, keeps it for later switches and points Active() at it. The lookups
 * reach the current table through Table(), which selects the default page when none has been
 * chosen yet and falls back to an ASCII table when that cannot be built. The UTF-8 conversions
 * work one character at a time on top of these lookups.
 */
#include "platform/services/code_page.h"

#include <iconv.h>
#include <locale.h>

#include <array>
#include <cstdint>
#include <cwctype>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/services/byte_order.h"
#include "platform/services/utf8.h"

namespace dos {

namespace {

struct PageTable {
  int page = 0;
  std::array<char32_t, 256> characters{};
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
  // The reverse of `characters`. A byte whose slot holds the replacement character has no key
  // here, so looking that character up gives no byte.
  std::unordered_map<char32_t, unsigned char> bytes;
};

// The character of one byte as iconv reads it, or 0 when it cannot.
char32_t Decode(iconv_t converter, unsigned char byte) {
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[4] = {};
  char* from = in;
  char* to = reinterpret_cast<char*>(out);
  size_t left = 1, room = sizeof out;
  // The byte must fill all four bytes of `out`, one UTF-32 character; a conversion that succeeds
  // but writes nothing leaves `room` at 4 and counts as unreadable.
  if (iconv(converter, &from, &left, &to, &room) == static_cast<size_t>(-1) || room != 0) return 0;
  return LoadLe32(out);
}

// Shown for a byte that iconv cannot read.
constexpr char32_t kReplacement = 0xFFFD;

// Only Latin letters pair up: Greek symbols of code page 437 keep their one form, as DOS did.
constexpr char32_t kLatinEnd = 0x250;

// Pairs `byte` with the form `change` gives its character, where the code page has that form.
unsigned char CaseOf(const PageTable& table, unsigned char byte, wint_t (*change)(wint_t, locale_t),
                     locale_t locale) {
  // In page 437, é (0x82) finds É at 0x90, while ÿ stays as it is because the page has no Ÿ.
  char32_t character = table.characters[byte];
  if (!locale || character >= kLatinEnd) return byte;
  char32_t other = static_cast<char32_t>(change(static_cast<wint_t>(character), locale));
  auto found = table.bytes.find(other);
  return other < kLatinEnd && found != table.bytes.end() ? found->second : byte;
}

std::unique_ptr<PageTable> BuildTable(int page) {
  // Naming the little-endian form keeps iconv from writing a byte order mark first and matches
  // LoadLe32 on every host.
  iconv_t converter = iconv_open("UTF-32LE", ("IBM" + std::to_string(page)).c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return nullptr;
  auto table = std::make_unique<PageTable>();
  table->page = page;
  for (int b = 0; b < 256; ++b) {
    char32_t character = b < 0x80 ? static_cast<char32_t>(b) : Decode(converter, b);
    table->characters[b] = character ? character : kReplacement;
    // If two bytes gave one character, the lower byte would keep it.
    if (character) table->bytes.try_emplace(character, static_cast<unsigned char>(b));
  }
  iconv_close(converter);
  // The case pairs are Unicode's; a C library without a UTF-8 locale leaves them to ASCII.
  static locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  // A second pass, because CaseOf searches `bytes` for partners that may have higher numbers than
  // the byte itself.
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<unsigned char>(b);
    bool ascii = b < 0x80;
    table->upper[b] = ascii ? (b >= 'a' && b <= 'z' ? b - 'a' + 'A' : byte)
                            : CaseOf(*table, byte, towupper_l, unicode);
    table->lower[b] = ascii ? (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : byte)
                            : CaseOf(*table, byte, towlower_l, unicode);
  }
  return table;
}

// Null until the first selection. The pointer does not own its table: that belongs to
// SelectCodePage's map or to AsciiTable.
const PageTable*& Active() {
  static const PageTable* active = nullptr;
  return active;
}

// Where the C library's iconv lacks the default code page: ASCII alone, every other byte
// shown as the replacement character.
const PageTable& AsciiTable() {
  static const PageTable table = [] {
    PageTable ascii;
    ascii.page = kDefaultCodePage;
    for (int b = 0; b < 256; ++b) {
      auto byte = static_cast<unsigned char>(b);
      ascii.characters[b] = b < 0x80 ? static_cast<char32_t>(b) : kReplacement;
      ascii.upper[b] = b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 'a' + 'A') : byte;
      ascii.lower[b] = b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b - 'A' + 'a') : byte;
      if (b < 0x80) ascii.bytes.emplace(static_cast<char32_t>(b), byte);
    }
    return ascii;
  }();
  return table;
}

const PageTable& Table() {
  if (!Active() && !SelectCodePage(kDefaultCodePage)) Active() = &AsciiTable();
  return *Active();
}

}  // namespace

bool SelectCodePage(int page) {
  static std::map<int, std::unique_ptr<PageTable>> tables;
  // Tested before the map is touched, so that other numbers leave no slot behind.
  if (page != 437 && page != 850) return false;
  std::unique_ptr<PageTable>& table = tables[page];
  // A failed build leaves the slot null, so the next call for this page tries again.
  if (!table) table = BuildTable(page);
  if (!table) return false;
  Active() = table.get();
  return true;
}

int CodePage() {
  return Table().page;
}

char32_t CodePageCharacter(unsigned char byte) {
  return Table().characters[byte];
}

int CodePageByte(char32_t character) {
  const PageTable& table = Table();
  auto found = table.bytes.find(character);
  return found == table.bytes.end() ? -1 : found->second;
}

unsigned char UpperChar(unsigned char byte) {
  return Table().upper[byte];
}

unsigned char LowerChar(unsigned char byte) {
  return Table().lower[byte];
}

std::string CodePageToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const PageTable& table = Table();
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // 0x7F is the mark for a lost character here, whereas CodePageCharacter gives its table entry.
    AppendUtf8(byte == kNoCharacter ? kReplacement : table.characters[byte], out);
  }
  return out;
}

bool Utf8ToCodePage(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  bool whole = true;
  for (size_t at = 0; at < text.size();) {
    // Read before NextUtf8 moves `at` on. ASCII bytes pass straight through, so a NUL is not
    // mistaken for the 0 that is treated as no character.
    auto lead = static_cast<unsigned char>(text[at]);
    char32_t c = NextUtf8(text, at);
    int byte = lead < 0x80 ? lead : c ? CodePageByte(c) : -1;
    whole = whole && byte >= 0;
    out.push_back(static_cast<char>(byte >= 0 ? byte : kNoCharacter));
  }
  return whole;
}

}  // namespace dos
