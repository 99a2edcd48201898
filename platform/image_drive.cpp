/*
 * Refuses every disk image: `OpenImageDrive` ignores its options, fills `problem` and returns
 * null.
 */
#include "platform/image_drive.h"

namespace dos {

std::unique_ptr<Drive> OpenImageDrive(const std::string& hostPath, const DriveOptions&,
                                      std::string& problem) {
  problem = hostPath + " is a file: disk image drives are not supported yet";
  return nullptr;
}

}  // namespace dos
