#pragma once

// Where media are chosen: the file or device a drive's path names, and the store that reads
// the disk in it as its container (raw, a fixed or a dynamic VHD) holds it.

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/fat/byte_store.h"
#include "platform/fat/host_medium.h"

namespace dos {

/// A disk opened from a path, with what its medium is known by.
struct DiskMedium {
  std::unique_ptr<ByteStore> store;  // nullptr when the disk cannot be opened
  MediumBytes bytes;                 // where they lie
  dev_t device = 0;                  // the file or device node that the path found
  ino_t inode = 0;
};

/// Opens the disk in the image file or block device `path` (see HostMedium; `sync` as there).
/// On failure the store is nullptr and `problem` holds a one-line reason.
DiskMedium OpenDiskMedium(const std::string& path, bool sync, std::string& problem);

}  // namespace dos
