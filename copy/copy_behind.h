#pragma once

// Copies written behind: a small file out of a disk image, read whole and handed to the host
// drive that receives it, which makes it on threads of its own while the run reads the next
// ones. Whatever a copy handed over meets (a full disk, a name that stands after all) is met
// again when the run settles them: from the first that was not written, the copies are undone
// and made again the usual way, each at its turn, with its messages and questions.

#include "copy/copy_options.h"

/// True when the current file (run.sourcePath, of run.entry) may be written behind: out of an
/// image to a drive that writes behind, no listing, check, question or progress line that
/// watches the copy, no attribute to carry.
[[nodiscard]] bool MayCopyBehind(CopyRun& run);

/// Reads the current source whole and hands it over: true when taken (it joins run.behind);
/// false when it is to be copied the usual way, nothing said and nothing changed.
[[nodiscard]] bool CopyBehind(CopyRun& run);
