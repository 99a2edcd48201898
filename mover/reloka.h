#pragma once

// RELOKA's driver: the command line, the walk over the selected directories and the summary.

/// Prints the usage text to the error stream and ends the program with `code`.
[[noreturn]] void ShowRelokaUsage(int code);

/// RELOKA's whole run after the platform has started; returns the exit code.
[[nodiscard]] int RelokaMain(int argc, char** argv);
