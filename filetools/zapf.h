#pragma once

// ZAPF, the delete tool: deletes the files that one filespec selects, after a confirmation,
// and reports the bytes and clusters freed and the free space left.

/// ZAPF's whole run on its argument vector; returns the exit code.
int ZapfMain(int argc, char** argv);
