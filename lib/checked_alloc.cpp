/*
 * Wraps DOS memory allocation so that running out ends the program; a zero-byte request still
 * allocates one byte.
 */
#include "lib/checked_alloc.h"

#include <cstdio>

#include "platform/services/dos.h"
#include "platform/process/process.h"

void* CheckedAlloc(size_t size) {
  void* block = dos::AllocateMemory(size == 0 ? 1 : size);
  if (block != nullptr) return block;
  std::fputs("Out of memory.\n", stderr);
  dos::EndProgram(3);
}

void CheckedFree(void* block) {
  if (block != nullptr) dos::ReleaseMemory(block);
}
