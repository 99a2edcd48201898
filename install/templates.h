#pragma once

// Batch templates: every "*.GBA" file in the installer's directory becomes the .BAT file beside
// it, with the install directory written in for "%CVPATH%".

#include "install/install_run.h"

/// The first occurrence of `keyword` in `text`, compared ignoring case, or null; an empty
/// keyword is found at the start.
[[nodiscard]] const char* FindTextNoCase(const char* text, const char* keyword);

/// Converts every template of the run's installer directory; 0 when all were converted (also
/// when there is none), -1 after the message for the first failure.
[[nodiscard]] int ExpandTemplates(const InstallRun& run);
