#pragma once

// An open file of a FAT image drive: reads and writes along the cluster chain, growing it
// from the FAT, and rewriting the directory entry (after the FAT) when the handle closes.

#include <memory>

#include "platform/fat/fat_volume.h"
#include "platform/services/drive.h"

namespace dos {

/// The largest size a FAT directory entry can record.
inline constexpr uint64_t kMaxFatFileSize = 0xFFFFFFFFu;

/// One handle of a file on a FAT volume.
class FatFile : public DriveFile {
 public:
  FatFile(std::shared_ptr<FatVolume> volume, std::shared_ptr<FileNode> node, Access access);
  ~FatFile() override;

  [[nodiscard]] int Read(void* buffer, size_t count, size_t& done) override;
  [[nodiscard]] int Write(const void* buffer, size_t count, size_t& done) override;
  [[nodiscard]] int Seek(int64_t offset, SeekOrigin origin, uint64_t& position) override;
  [[nodiscard]] int Length(uint64_t& length) override;
  [[nodiscard]] int SetDateTime(uint16_t date, uint16_t time) override;
  [[nodiscard]] int Close() override;

 private:
  [[nodiscard]] int ClusterAt(uint32_t index, uint32_t& cluster);
  [[nodiscard]] int Transfer(uint64_t position, uint8_t* in, const uint8_t* out, size_t count,
                             size_t& done);
  uint64_t Grow(uint64_t bytes);
  [[nodiscard]] int ZeroFill(uint64_t from, uint64_t to, uint64_t& reached);
  [[nodiscard]] int SetLength(uint64_t length);
  [[nodiscard]] int Cut(uint32_t length);
  [[nodiscard]] int WriteEntry();

  std::shared_ptr<FatVolume> volume_;
  std::shared_ptr<FileNode> node_;
  Access access_;
  uint64_t position_ = 0;
  uint32_t cursorIndex_ = 0;    // the chain position last reached ...
  uint32_t cursorCluster_ = 0;  // ... and its cluster (0: none)
  bool closed_ = false;
};

}  // namespace dos
