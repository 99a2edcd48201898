#pragma once

// Disk files of emulators and virtual machines, known by their magic whatever the file's name:
// a fixed or dynamic VHD is opened through its own store; the others hold their sectors in a
// layout of their own and are refused, with the way to reach them as a block device.

#include <cstdint>
#include <string>

#include "platform/fat/byte_store.h"

namespace dos {

/// How a file holds its disk.
enum class DiskContainer { kRaw, kFixedVhd, kDynamicVhd, kRefused };

/// Looks at the first and last sectors of `store` (the file at `path`). For kRefused, the
/// reason in `problem`, naming the format and how to connect it as a block device.
[[nodiscard]] DiskContainer RecogniseDiskContainer(const ByteStore& store, const std::string& path,
                                                   std::string& problem);

}  // namespace dos
