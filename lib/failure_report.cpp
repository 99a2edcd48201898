#include "lib/failure_report.h"

#include <cstdio>

#include "platform/services/dos_error.h"

void ReportFailure(const char* text, const char* path) {
  std::fputs(text, stderr);
  dos::ReportSystemError(path);
}
