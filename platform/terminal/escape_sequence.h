#pragma once

// The keys that terminals send as escape sequences, decoded from their bytes whatever the
// terminal description (TERM) says, so that a key the description does not know is never
// taken for a bare Esc.

#include <cstdint>
#include <string_view>

namespace dos {

/// True when `rest` (what followed an Esc) is a whole sequence: a CSI sequence up to its final
/// byte (a mouse report with its three bytes), an SS3 sequence, or Alt with one key.
bool SequenceComplete(std::string_view rest);

/// The DOS scan code of the key that the whole sequence `rest` stands for (arrows, Home, End,
/// PgUp, PgDn, Insert, Delete, F1-F10, also with Shift, Ctrl or Alt), or 0 when it stands for no
/// key that a DOS program knows (Alt with a key, a mouse report, an unknown code).
uint8_t SequenceScan(std::string_view rest);

/// True when `rest` opens a bracketed paste (ESC [ 200 ~).
bool OpensPaste(std::string_view rest);

/// The sequence that closes a bracketed paste.
inline constexpr std::string_view kPasteEnd = "\x1b[201~";

}  // namespace dos
