#pragma once

// ZAPF, the delete tool: deletes the files that one filespec selects, after a confirmation,
// and reports the bytes and clusters freed and the free space left.

/// Writes ZAPF's usage text to standard error and ends the program with exit code 0.
[[noreturn]] void WriteZapfUsage();

/// ZAPF's whole run on its argument vector; returns the exit code.
[[nodiscard]] int ZapfMain(int argc, char** argv);
