// mkfatimg: creates a blank FAT12 or FAT16 disk image.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fat/fat_format.h"
#include "platform/process/linux_options.h"

namespace {

void WriteUsage() {
  std::fputs(
      "usage: mkfatimg [-n LABEL] [-s SECTOR-SIZE] IMAGE SIZE\n"
      "  SIZE: 360K, 720K, 1.2M or 1.44M for a floppy; up to 2G for a hard-disk volume\n"
      "  (FAT12 below 16M, FAT16 from 16M); SECTOR-SIZE 512 (default) to 4096\n",
      stderr);
}

int Usage() {
  WriteUsage();
  return 4;
}

}  // namespace

int main(int argc, char** argv) {
  int code = 0;
  if (dos::AnswerLinuxOption(argc, argv, {"mkfatimg", WriteUsage}, code)) return code;
  dos::FormatRequest request;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    std::string option = argv[i];
    if (option == "-n") {
      request.label = argv[i + 1];
    } else if (option == "-s") {
      request.bytesPerSector = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    } else {
      return Usage();
    }
  }
  if (argc - i != 2) return Usage();
  if (!dos::ParseImageSize(argv[i + 1], request.sizeBytes)) {
    std::fprintf(stderr, "mkfatimg: bad size %s\n", argv[i + 1]);
    return 4;
  }
  std::string problem = dos::FormatImage(argv[i], request);
  if (problem.empty()) return 0;
  std::fprintf(stderr, "mkfatimg: %s: %s\n", argv[i], problem.c_str());
  return 4;
}
