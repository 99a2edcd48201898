#pragma once

/// Writes `text` to standard error, then the system-error report of the DOS error number
/// `error` with `path` as its prefix.
void ReportFailure(const char* text, const char* path, int error);
