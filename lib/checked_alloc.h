#pragma once

#include <cstddef>

/// A block of `size` bytes from the program's memory; when none is left writes
/// "Out of memory.\n" and ends the program with exit code 3.
void* CheckedAlloc(size_t size);

/// Returns a block from CheckedAlloc.
void CheckedFree(void* block);
