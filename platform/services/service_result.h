#pragma once

#include "platform/services/dos_error.h"

namespace dos {

/// A service's result for the status `error` of a drive or check: 0 for success, otherwise -1
/// with `error` recorded as the last DOS error number.
[[nodiscard]] inline int ServiceResult(int error) {
  if (error == 0) return 0;
  SetDosError(error);
  return -1;
}

}  // namespace dos
