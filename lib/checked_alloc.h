#pragma once

#include <cstddef>

/// A block of `size` bytes from the program's memory; when none is left, nullptr after
/// ReportOutOfMemory's message (the program then ends with its exit code).
[[nodiscard]] void* CheckedAlloc(size_t size);

/// Writes "Out of memory.\n" and returns the exit code of a run that memory failed: 3.
[[nodiscard]] int ReportOutOfMemory();

/// Returns a block from CheckedAlloc.
void CheckedFree(void* block);
