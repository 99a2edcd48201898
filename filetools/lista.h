#pragma once

// LISTA, the listing tool: lists the files and directories that a filespec and the selection
// modifiers select, and never writes.

/// Writes LISTA's usage text to standard error and ends the program with exit code 0.
[[noreturn]] void WriteListaUsage();

/// LISTA's whole run over its argument vector; returns the exit code.
[[nodiscard]] int ListaMain(int argc, char** argv);
