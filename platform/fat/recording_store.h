#pragma once

// A medium that records what reaches it, for the tests that build every state a crash can
// leave: each write (its offset and bytes) and each flush (a barrier) is appended to a log,
// after the medium under it took it. Test builds only (TESSARY_FAULT_HOOKS): there the
// variable TESSARY_RECORD names the log, and every image opened is recorded into it.
//
// Log records, little-endian: 'W', the offset (8 bytes), the length (4 bytes), the bytes; or
// 'B' for a flush.

#include <cstdio>
#include <memory>
#include <string>

#include "platform/fat/byte_store.h"

namespace dos {

#ifdef TESSARY_FAULT_HOOKS
/// Passes every call to the medium it wraps and logs the writes and flushes that succeed.
class RecordingStore : public ByteStore {
 public:
  /// Records `inner` into `log`, which the store closes.
  RecordingStore(std::unique_ptr<ByteStore> inner, std::FILE* log)
      : inner_(std::move(inner)), log_(log) {}
  ~RecordingStore() override;
  RecordingStore(const RecordingStore&) = delete;
  RecordingStore& operator=(const RecordingStore&) = delete;

  [[nodiscard]] int Read(uint64_t offset, void* buffer, size_t count) const override {
    return inner_->Read(offset, buffer, count);
  }
  [[nodiscard]] int Write(uint64_t offset, const void* buffer, size_t count) override;
  [[nodiscard]] int Flush() override;
  uint64_t size() const override { return inner_->size(); }
  bool readOnly() const override { return inner_->readOnly(); }
  uint32_t sectorSize() const override { return inner_->sectorSize(); }
  [[nodiscard]] int Extend(uint64_t bytes) override { return inner_->Extend(bytes); }
  [[nodiscard]] int Lend() override { return inner_->Lend(); }
  [[nodiscard]] int Reclaim() override { return inner_->Reclaim(); }

 private:
  std::unique_ptr<ByteStore> inner_;
  std::FILE* log_;
};

/// `store` recorded into the log that TESSARY_RECORD names, or `store` itself when it is unset.
/// Nullptr with a reason in `problem` when the log cannot be opened.
std::unique_ptr<ByteStore> RecordWhenAsked(std::unique_ptr<ByteStore> store, std::string& problem);
#else
inline std::unique_ptr<ByteStore> RecordWhenAsked(std::unique_ptr<ByteStore> store, std::string&) {
  return store;
}
#endif

}  // namespace dos
