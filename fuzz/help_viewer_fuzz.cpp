// The help file loader, the pager and the topic list on random bytes: a screen size, a script
// of keys and a help file, run on the memory console until the keys run out or GUIDA leaves.
//
// Input: columns, rows, key count N, N keys of two bytes (character, scan code), the file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "fuzz/scratch_drive.h"
#include "help/memory_device.h"
#include "help/pager.h"
#include "help/text_console.h"
#include "platform/process/process.h"

namespace {

const std::string& HelpFilePath() {
  static const std::string path = fuzzing::ScratchDirectory() + "/GUIDA.HLP";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::MakeScratchDrive("help-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  int cols = 1 + data[0] % 132, rows = 1 + data[1] % 60;
  size_t keys = data[2], used = 3 + 2 * keys;
  if (used > size) return 0;
  std::FILE* file = std::fopen(HelpFilePath().c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(data + used, 1, size - used, file);
  std::fclose(file);

  guida::MemoryDevice device(cols, rows);
  for (size_t k = 0; k < keys; ++k) {
    uint8_t character = data[3 + 2 * k], scan = data[4 + 2 * k];
    if (character != 0) {
      device.Key(character);
    } else if (scan == guida::kScanResize) {
      device.ResizeTo(1 + k % 132, 1 + k % 60);  // a real terminal is never smaller than 1 x 1
    } else {
      device.Scan(scan);
    }
  }
  // A fresh platform with the scratch directory as drive C:.
  if (dos::StartPlatform() != 0) std::abort();
  try {
    guida::TextConsole console(device);
    // Any exit code is fine; what is looked for is a crash or an undefined operation.
    (void)guida::RunGuida({"GUIDA.HLP", ""}, console);
  } catch (const dos::ProgramExit&) {
  } catch (const std::runtime_error&) {
    // The key script ran out before GUIDA left.
  }
  return 0;
}
