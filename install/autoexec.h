#pragma once

// The update of the PATH commands in AUTOEXEC.BAT on the boot drive, with a backup.

#include "install/install_run.h"

/// True when one `;`-separated element of the PATH value `value` is `directory` (both upper
/// case), a trailing '\' on either side and blanks around an element ignored.
[[nodiscard]] bool PathIncludes(const char* value, const char* directory);

/// Puts the run's install directory first in every PATH command of the run's AUTOEXEC.BAT that
/// lacks it, keeping the old file as AUTOEXEC.BAK and setting `run.pathChanged` when one did;
/// 0 done (changed or not), -1 after its message.
[[nodiscard]] int UpdateAutoexec(InstallRun& run);
