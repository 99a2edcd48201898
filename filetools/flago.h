#pragma once

// FLAGO, the attribute changer: sets and clears the archive, system, hidden and read-only
// attributes of the files that a filespec and the selection modifiers select.

/// Writes FLAGO's usage text to standard error and ends the program with exit code 0.
[[noreturn]] void WriteFlagoUsage();

/// FLAGO's whole run over its argument vector; returns the exit code.
[[nodiscard]] int FlagoMain(int argc, char** argv);
