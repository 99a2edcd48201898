#pragma once

// PRUNA, the directory remover: removes the empty directories that one filespec selects,
// deepest first, after a confirmation.

/// Writes PRUNA's usage text to standard error and ends the program with exit code 0.
[[noreturn]] void WritePrunaUsage();

/// PRUNA's whole run on its argument vector; returns the exit code.
[[nodiscard]] int PrunaMain(int argc, char** argv);
