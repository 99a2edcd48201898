#pragma once

// A disk as a block device (a card reader, a loop or network block device): opened
// exclusively, which the system refuses while it has the device mounted; its size and logical
// sector size from the device; every flush waits until the writes are on the medium, since a
// device must survive power loss.

#include <memory>
#include <string>

#include "platform/fat/host_medium.h"

namespace dos {

/// A block device as a medium.
class BlockDeviceStore : public HostMedium {
 public:
  /// Opens the block device `path` (`info` its stat), read-only when the device or its node
  /// allows no writing. Nullptr with a one-line reason in `problem`.
  static std::unique_ptr<BlockDeviceStore> Open(const std::string& path, const struct stat& info,
                                                std::string& problem);

  /// Flushes and closes the device so that a program this one waits for can open it.
  [[nodiscard]] int Lend() override;
  /// Opens the device again.
  [[nodiscard]] int Reclaim() override;

 private:
  using HostMedium::HostMedium;
};

}  // namespace dos
