#pragma once

// PRUNA, the directory remover: removes the empty directories that one filespec selects,
// deepest first, after a confirmation.

/// PRUNA's whole run on its argument vector; returns the exit code.
int PrunaMain(int argc, char** argv);
