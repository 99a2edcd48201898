#pragma once

// An open file of a host drive.

#include <cstdint>

#include "platform/host/host_drive.h"
#include "platform/services/drive.h"

namespace dos {

/// A file of a host drive opened on `fd`, `size` bytes long; every method as the DriveFile
/// interface says. The handle keeps its own position and the size as of the open plus its
/// own writes, so that asking where it stands costs the host nothing. A file opened for reading
/// only may come with its size unknown (kSizeUnknown): a read that comes back short has found
/// its end, and the host is asked for its size (and that it is a plain file) only where a read
/// fills the whole buffer or the size is asked for first.
class HostFile : public DriveFile {
 public:
  static constexpr uint64_t kSizeUnknown = UINT64_MAX;
  /// `plain`: the file is known to hold no stored attribute (a file this program created).
  HostFile(HostFd fd, uint64_t size, bool plain = false)
      : fd_(std::move(fd)), size_(size), plain_(plain) {}
  [[nodiscard]] int Read(void* buffer, size_t count, size_t& done) override;
  [[nodiscard]] int Write(const void* buffer, size_t count, size_t& done) override;
  [[nodiscard]] int Seek(int64_t offset, SeekOrigin origin, uint64_t& position) override;
  [[nodiscard]] int Length(uint64_t& length) override;
  /// Between two host files the bytes move inside the host (copy_file_range).
  /// Only the file's bytes as they are when mapped, and only where the file holds them all.
  [[nodiscard]] int Map(uint64_t length, const uint8_t*& data) override;
  [[nodiscard]] int TransferFrom(DriveFile& source, size_t count, size_t& done) override;
  /// Kept until Close, so that no later write moves the modification time again.
  [[nodiscard]] int SetDateTime(uint16_t date, uint16_t time) override;
  /// Sets the archive bit of a written file and applies the stamp, then closes.
  [[nodiscard]] int Close() override;

 private:
  // Learns an unknown size from the host: "Read fault" where the file is no plain file.
  [[nodiscard]] int KnowSize();

  HostFd fd_;
  uint64_t position_ = 0;
  uint64_t size_ = 0;
  bool plain_ = false;
  bool written_ = false;
  bool stamped_ = false;
  uint16_t date_ = 0;
  uint16_t time_ = 0;
};

/// Stores the A, S, H and R bits of `attribute` in user.DOSATTRIB of the open `fd`, or removes
/// the value where the bits are what an unmarked entry reports (A for a file, none for a
/// directory). Fails with "Permission denied" where the host keeps no extended attributes.
[[nodiscard]] int StoreAttributes(int fd, bool directory, uint8_t attribute);

}  // namespace dos
