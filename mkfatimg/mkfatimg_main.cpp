// mkfatimg: creates a blank FAT12, FAT16 or FAT32 disk image.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fat/fat_format.h"
#include "platform/process/linux_options.h"
#include "platform/services/code_page.h"

namespace {

void WriteUsage() {
  std::fputs(
      "usage: mkfatimg [-F 12|16|32] [-n LABEL] [-s SECTOR-SIZE] IMAGE SIZE\n"
      "  SIZE: 360K, 720K, 1.2M, 1.44M or 2.88M for a floppy; up to 2T for a hard-disk volume\n"
      "  (FAT12 below 16M, FAT16 up to 2G, FAT32 above; -F chooses); SECTOR-SIZE 512\n"
      "  (default) to 4096\n",
      stderr);
}

// Returns the exit status so that main can print the help and leave in one statement; a bad label,
// a bad size and a failed format end with the same 4.
int Usage() {
  WriteUsage();
  return 4;
}

/// The label typed (UTF-8) as the volume keeps it: in the code page of TESSARY_CODEPAGE, upper
/// case; false with a message when the code page is unknown or lacks a character.
bool LabelInCodePage(const std::string& typed, std::string& label) {
  const char* page = std::getenv("TESSARY_CODEPAGE");
  // Unset or empty leaves the code page as it is. The choice has to come before the conversion
  // below, which reports a missing character against the current page.
  if (page != nullptr && *page != '\0' && !dos::SelectCodePage(std::atoi(page))) {
    std::fprintf(stderr, "mkfatimg: TESSARY_CODEPAGE: %s is not a code page (437, 850)\n", page);
    return false;
  }
  if (!dos::Utf8ToCodePage(typed, label)) {
    std::fprintf(stderr, "mkfatimg: the label %s holds a character that code page %d lacks\n",
                 typed.c_str(), dos::CodePage());
    return false;
  }
  // Upper-casing waits until the label is in the code page, where a character is one byte; the
  // cast keeps bytes above 127 from turning negative.
  for (char& c : label) c = static_cast<char>(dos::UpperChar(static_cast<unsigned char>(c)));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int code = 0;
  if (dos::AnswerLinuxOption(argc, argv,
                             {"mkfatimg", "make a blank FAT disk image", WriteUsage, false}, code))
    return code;
  dos::FormatRequest request;
  int i = 1;
  // Options come in pairs, so a lone trailing option stops the loop and fails the count below.
  // With `-F 16 disk.img 10M`, argc is 5 and i ends at 3, leaving the two operands.
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    std::string option = argv[i];
    std::string value = argv[i + 1];
    if (option == "-F" && (value == "12" || value == "16" || value == "32")) {
      request.type = value == "12"   ? dos::FatType::kFat12
                     : value == "16" ? dos::FatType::kFat16
                                     : dos::FatType::kFat32;
    } else if (option == "-n") {
      if (!LabelInCodePage(value, request.label)) return 4;
    } else if (option == "-s") {
      request.bytesPerSector = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    } else {
      // Reached by an unknown option and also by -F with a value other than 12, 16 or 32.
      return Usage();
    }
  }
  if (argc - i != 2) return Usage();
  if (!dos::ParseImageSize(argv[i + 1], request.sizeBytes)) {
    std::fprintf(stderr, "mkfatimg: bad size %s\n", argv[i + 1]);
    return 4;
  }
  // An empty string means success; otherwise it is the reason to print.
  std::string problem = dos::FormatImage(argv[i], request);
  if (problem.empty()) return 0;
  std::fprintf(stderr, "mkfatimg: %s: %s\n", argv[i], problem.c_str());
  return 4;
}
