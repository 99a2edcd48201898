/*
 * Bounds each access to the bytes before the footer, then passes it on at the same offset.
 */
#include "platform/fat/fixed_vhd_store.h"

#include "platform/services/dos_error.h"

namespace dos {

uint64_t FixedVhdStore::size() const {
  // Unsigned: a file shorter than the footer would wrap to a huge size.
  return file_->size() < kVhdFooterBytes ? 0 : file_->size() - kVhdFooterBytes;
}

int FixedVhdStore::Read(uint64_t offset, void* buffer, size_t count) const {
  // Testing offset first keeps the subtraction from wrapping.
  if (offset > size() || count > size() - offset) return kErrorReadFault;
  return file_->Read(offset, buffer, count);
}

int FixedVhdStore::Write(uint64_t offset, const void* buffer, size_t count) {
  if (offset > size() || count > size() - offset) return kErrorSeek;
  return file_->Write(offset, buffer, count);
}

}  // namespace dos
