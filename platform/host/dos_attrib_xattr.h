#pragma once

// The extended attribute user.DOSATTRIB in which host drives keep the A, S, H (and, for
// directories, R) bits: hex text such as "0x21", the form that file servers for DOS clients
// and DOS emulators both read. The binary form that current file servers write is read too:
// a NUL-terminated (possibly empty) hex text, a 16-bit version 1 to 5, the same number again
// as 32 bits, and the version's record, which holds the attribute as a 32-bit field.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace dos {

inline constexpr const char* kDosAttribName = "user.DOSATTRIB";

/// Our own record beside user.DOSATTRIB, kept while A is cleared: the file's modification
/// time (seconds and nanoseconds) and size at that moment, as text "1766600000.123456789 5000".
/// A file that no longer matches it has been changed by another program and reports A again.
inline constexpr const char* kArchiveRecordName = "user.tessary.archive";

/// Our own record of the DOS name that the suite made or renamed an entry under, where its
/// host name needs an alias: the alias and the host name, "REPORT~7.TXT/Report final.txt"
/// (host_names.h). Later runs give the entry that alias again while it is free.
inline constexpr const char* kAliasPinName = "user.tessary.dosname";

/// The record of `st`.
std::string EncodeArchiveRecord(const struct stat& st);

/// True when the stored record of `length` bytes names exactly the time and size of `st`.
bool MatchesArchiveRecord(const char* value, size_t length, const struct stat& st);

/// The attribute bits held in a stored value of `length` bytes; false when it holds none.
bool DecodeDosAttrib(const char* value, size_t length, uint8_t& attribute);

/// The text form of `attribute` ("0x21").
std::string EncodeDosAttrib(uint8_t attribute);

}  // namespace dos
