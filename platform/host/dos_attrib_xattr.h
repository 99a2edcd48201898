#pragma once

// The extended attribute user.DOSATTRIB in which host drives keep the A, S, H (and, for
// directories, R) bits: hex text such as "0x21", the form that file servers for DOS clients
// and DOS emulators both read. The binary form that current file servers write is read too:
// a NUL-terminated (possibly empty) hex text, a 16-bit version 1 to 5, the same number again
// as 32 bits, and the version's record, which holds the attribute as a 32-bit field.

#include <cstddef>
#include <cstdint>
#include <string>

namespace dos {

inline constexpr const char* kDosAttribName = "user.DOSATTRIB";

/// The attribute bits held in a stored value of `length` bytes; false when it holds none.
bool DecodeDosAttrib(const char* value, size_t length, uint8_t& attribute);

/// The text form of `attribute` ("0x21").
std::string EncodeDosAttrib(uint8_t attribute);

}  // namespace dos
