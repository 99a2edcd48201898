#include "copy/copy_options.h"

CopyOptions copyOptions;
CopyRun copyRun;

bool AnyIfModifier() {
  return copyOptions.ifMissing || copyOptions.ifExists || copyOptions.ifNewer ||
         copyOptions.ifOlder;
}
