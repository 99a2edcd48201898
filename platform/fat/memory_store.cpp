/*
 * Serves a medium from a string in memory, refusing a read or write that would run past its end.
 * Only Extend lengthens the string, so a container must call it before writing there.
 */
#include "platform/fat/memory_store.h"

#include <cstring>

#include "platform/services/dos_error.h"

namespace dos {

int MemoryStore::Read(uint64_t offset, void* buffer, size_t count) const {
  if (offset > bytes_.size() || count > bytes_.size() - offset) return kErrorReadFault;
  std::memcpy(buffer, bytes_.data() + offset, count);
  return 0;
}

int MemoryStore::Write(uint64_t offset, const void* buffer, size_t count) {
  if (readOnly_) return kErrorWriteProtect;
  if (offset > bytes_.size() || count > bytes_.size() - offset) return kErrorSeek;
  std::memcpy(bytes_.data() + offset, buffer, count);
  ++writes_;
  return 0;
}

int MemoryStore::Extend(uint64_t bytes) {
  if (readOnly_) return kErrorWriteProtect;
  // Added bytes read as zeros; a smaller size leaves the medium unchanged.
  if (bytes > bytes_.size()) bytes_.resize(bytes, '\0');
  return 0;
}

}  // namespace dos
