#pragma once

// A disk image in a host file: locked against other processes (shared for reading, exclusive
// for writing), write-protected when the file has no write permission, grown where a container
// in it asks for room.

#include <memory>
#include <string>

#include "platform/fat/host_medium.h"

namespace dos {

/// An image file as a medium.
class ImageFileStore : public HostMedium {
 public:
  /// Opens and locks the regular file `path` (`info` its stat): read-only when it has no write
  /// permission or cannot be opened for writing. Nullptr with a one-line reason in `problem`.
  static std::unique_ptr<ImageFileStore> Open(const std::string& path, const struct stat& info,
                                              bool sync, std::string& problem);

  [[nodiscard]] int Extend(uint64_t bytes) override;
  /// Gives up the lock so that a program this one waits for can open the file.
  [[nodiscard]] int Lend() override;
  /// Takes the lock again, waiting while another process holds it.
  [[nodiscard]] int Reclaim() override;

 private:
  using HostMedium::HostMedium;
};

}  // namespace dos
