#pragma once

/// Writes `text` to standard error, then the system-error report with `path` as its prefix.
void ReportFailure(const char* text, const char* path);
