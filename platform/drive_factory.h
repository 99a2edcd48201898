#pragma once

// The drive kinds that a drive entry can name, above the services and every backend: the
// programs' start-up hands OpenDrive to the drive table.

#include <memory>
#include <string>

#include "platform/services/drive.h"
#include "platform/services/drive_config.h"

namespace dos {

/// Opens the drive that `entry` names: a host directory, or a disk image or block device
/// holding a FAT volume. nullptr with the reason (without line end) in `problem`.
std::unique_ptr<Drive> OpenDrive(const DriveEntry& entry, std::string& problem);

}  // namespace dos
