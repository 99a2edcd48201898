/*
 * Prints a caller's message, then the system's reason with the affected path.
 */
#include "lib/failure_report.h"

#include <cstdio>

#include "platform/services/dos_error.h"
#include "platform/services/shown_text.h"

void ReportFailure(const char* text, const char* path, int error) {
  std::fputs(text, stderr);
  dos::ReportSystemError(dos::ShownText(path).c_str(), error);
}
