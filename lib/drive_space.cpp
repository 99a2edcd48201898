/*
 * Finds the cluster size and free space of the drive that a file name points to, or prints the DOS
 * error and returns false.
 */
#include "lib/drive_space.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "lib/text.h"
#include "platform/services/dos.h"
#include "platform/services/dos_error.h"

bool GetDriveSpace(const char* filespec, uint32_t& clusterBytes, uint64_t& freeBytes) {
  const char* colon = std::strchr(filespec, ':');
  // A colon outside second place, as in PRN:, names no drive letter and yields 1 and 0 as a
  // success.
  if (colon != nullptr && colon != filespec + 1) {
    clusterBytes = 1;
    freeBytes = 0;
    return true;
  }
  int drive = 0;  // the current drive
  if (colon != nullptr) {
    unsigned char letter = static_cast<unsigned char>(UpperChar(filespec[0]));
    drive = std::isalpha(letter) ? letter - 'A' + 1 : -1;
  }
  dos::DiskSpace space;
  if (drive < 0 || dos::GetDiskFreeSpace(drive, space) != 0) {
    int error = drive < 0 ? dos::kErrorInvalidDrive : dos::DosError();
    std::fprintf(stderr, "Error: %s\n", dos::DosErrorText(error));
    return false;
  }
  clusterBytes = space.sectorsPerCluster * space.bytesPerSector;
  // Widened before multiplying, because the product can pass 32 bits.
  freeBytes = static_cast<uint64_t>(clusterBytes) * space.freeClusters;
  return true;
}
