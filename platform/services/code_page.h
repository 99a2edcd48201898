#pragma once

// The DOS code page that names and texts are kept in: 437 (the default) or 850. The programs
// handle single bytes in the code page; the host speaks UTF-8. The case map pairs the Latin
// letters that have both cases in the code page (é and É), as a DOS country table does.

#include <string>
#include <string_view>

namespace dos {

/// The code page when TESSARY_CODEPAGE does not name one.
inline constexpr int kDefaultCodePage = 437;

/// The byte that stands for a character the code page lacks; no DOS name may hold it.
inline constexpr unsigned char kNoCharacter = 0x7F;

/// Makes `page` (437 or 850) the code page of the program. False, with the code page left as
/// it was, for another number.
[[nodiscard]] bool SelectCodePage(int page);

/// The code page in use.
int CodePage();

/// The Unicode character of `byte` (bytes below 0x80 are ASCII).
char32_t CodePageCharacter(unsigned char byte);

/// The byte of `character` in the code page, or -1 when the code page lacks it.
int CodePageByte(char32_t character);

/// The upper-case form of `byte` in the code page, or `byte` itself.
unsigned char UpperChar(unsigned char byte);

/// The lower-case form of `byte` in the code page, or `byte` itself.
unsigned char LowerChar(unsigned char byte);

/// `text` (code page bytes) as UTF-8; kNoCharacter shows as the replacement character.
std::string CodePageToUtf8(std::string_view text);

/// `text` (UTF-8) in the code page. A character the code page lacks, or a byte that is no
/// UTF-8, becomes kNoCharacter, and the result is false.
[[nodiscard]] bool Utf8ToCodePage(std::string_view text, std::string& out);

}  // namespace dos
