#pragma once

#include <cstdint>

/// The allocation unit and free space of the drive that `filespec` names: true, or false after
/// "Error: %s\n" with the text of the drive's error ("Invalid drive" for a letter without one).
[[nodiscard]] bool GetDriveSpace(const char* filespec, uint32_t& clusterBytes, uint64_t& freeBytes);
