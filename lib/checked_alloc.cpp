/*
 * Wraps the DOS memory calls so that running out of memory prints one message.
 */
#include "lib/checked_alloc.h"

#include <cstdio>

#include "platform/services/dos.h"

void* CheckedAlloc(size_t size) {
  // Asking for one byte when size is 0 keeps nullptr for exhaustion alone.
  void* block = dos::AllocateMemory(size == 0 ? 1 : size);
  if (block == nullptr) (void)ReportOutOfMemory();
  return block;
}

int ReportOutOfMemory() {
  std::fputs("Out of memory.\n", stderr);
  return 3;
}

void CheckedFree(void* block) {
  if (block != nullptr) dos::ReleaseMemory(block);
}
