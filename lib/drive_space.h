#pragma once

#include <cstdint>

/// The allocation unit and free space of the drive that `filespec` names. An invalid drive
/// ends the program with "Error: Invalid drive\n" and exit code 4.
void GetDriveSpace(const char* filespec, uint32_t& clusterBytes, uint64_t& freeBytes);
