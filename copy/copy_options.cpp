#include "copy/copy_options.h"

bool AnyIfModifier(const CopyOptions& options) {
  return options.ifMissing || options.ifExists || options.ifNewer || options.ifOlder;
}
