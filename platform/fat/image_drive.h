#pragma once

// FAT12, FAT16 and FAT32 disk images as drives.

#include <memory>
#include <string>

#include "platform/services/drive.h"

namespace dos {

/// Opens the disk image at `hostPath` as a drive: a whole-volume image or the first FAT
/// primary partition of an MBR-partitioned one. On failure returns nullptr and puts a
/// one-line reason (without line end) into `problem`.
std::unique_ptr<Drive> OpenImageDrive(const std::string& hostPath, const DriveOptions& options,
                                      std::string& problem);

}  // namespace dos
