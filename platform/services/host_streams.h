#pragma once

// The standard streams as the host has them: the program's stdout and stderr turn the code
// page into UTF-8 on their way out, a status line stands on stderr until the next write, and
// text that is UTF-8 already goes out as the host spells it.

#include <cstdio>
#include <string>
#include <string_view>

namespace dos {

/// Makes stdout and stderr streams that turn the code page into UTF-8 on their way out (once
/// per program).
void ConvertStandardStreams();

/// The standard output as the host has it, for text that is UTF-8 already (the screen).
std::FILE* HostOutput();

/// Writes `text`, UTF-8 already (a host name, a long name), to the standard output as the host
/// spells it (through the terminal's filter), after everything written there before it.
void PrintHostText(std::string_view text);

/// Shows `text` (code page) as the status line on the standard error stream, over the one
/// shown before, or erases it when `text` is empty. The next write to the standard output or
/// error erases it first, so that nothing written is mixed with it. For ProgressLine.
void ShowStatusLine(const std::string& text);

/// Writes `text`, UTF-8 already (a message that names host paths), to the standard error
/// stream as the host spells it, after everything written to either stream before it.
void PrintHostMessage(std::string_view text);

}  // namespace dos
