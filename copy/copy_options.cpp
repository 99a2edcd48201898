/*
 * Gives both global records their storage; RunReplix resets them before parsing options.
 */
#include "copy/copy_options.h"

CopyOptions copyOptions;
CopyRun copyRun;

bool AnyIfModifier(const CopyOptions& options) {
  return options.ifMissing || options.ifExists || options.ifNewer || options.ifOlder;
}
