/*
 * Two constant tables are scanned from the top: one turns DOS error numbers into texts, the other
 * a few host errno values into DOS numbers. The last error is a plain int beside them, which
 * neither the lookups nor the report read or change. ReportSystemError prints the number it is
 * handed, whatever DosError holds by then.
 */
#include "platform/services/dos_error.h"

#include <cerrno>
#include <cstdio>

namespace dos {

namespace {

int lastError = kErrorNone;

struct ErrorText {
  int number;
  const char* text;
};

constexpr ErrorText kTexts[] = {
    {kErrorFileNotFound, "No such file or directory"},
    {kErrorPathNotFound, "Path not found"},
    {kErrorTooManyOpenFiles, "Too many open files"},
    {kErrorAccessDenied, "Permission denied"},
    {kErrorInvalidHandle, "Bad file descriptor"},
    {kErrorNotEnoughMemory, "Not enough memory"},
    {kErrorInvalidAccess, "Invalid access code"},
    {kErrorInvalidData, "Invalid data"},
    {kErrorInvalidDrive, "Invalid drive"},
    {kErrorCurrentDirectory, "Attempt to remove the current directory"},
    {kErrorNotSameDevice, "Not same device"},
    {kErrorNoMoreFiles, "No more files"},
    {kErrorWriteProtect, "Write protected"},
    {kErrorNotReady, "Drive not ready"},
    {kErrorSeek, "Seek error"},
    {kErrorWriteFault, "Write fault"},
    {kErrorReadFault, "Read fault"},
    {kErrorGeneralFailure, "General failure"},
    {kErrorSharingViolation, "Sharing violation"},
    {kErrorDiskFull, "No space left on device"},
    {kErrorNotSupported, "Operation not supported"},
    {kErrorFileExists, "File exists"},
    {kErrorInvalidParameter, "Invalid argument"},
    {kErrorDirectoryNotEmpty, "Directory not empty"},
    {kErrorNameTooLong, "File name too long"},
};

struct ErrnoNumber {
  int error;
  int number;
};

constexpr ErrnoNumber kErrnoNumbers[] = {
    {ENOSPC, kErrorDiskFull},
    {EDQUOT, kErrorDiskFull},
    // A file too large for the host: a DOS program knows no other name for it than a full disk.
    {EFBIG, kErrorDiskFull},
};

}  // namespace

int DosError() {
  return lastError;
}

void SetDosError(int number) {
  lastError = number;
}

// ENOSPC gives 39 whatever `otherwise` is; EACCES has no entry, so `otherwise` comes back.
int DosErrorFromErrno(int error, int otherwise) {
  for (const ErrnoNumber& entry : kErrnoNumbers)
    if (entry.error == error) return entry.number;
  return otherwise;
}

// The texts are string literals, so the pointer stays valid for the whole run. kErrorNone has no
// entry and gives the fallback too.
const char* DosErrorText(int number) {
  for (const ErrorText& entry : kTexts)
    if (entry.number == number) return entry.text;
  return "Unknown error";
}

void ReportSystemError(const char* prefix, int number) {
  // Without this flush, output still in stdout's buffer could appear after the message.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", prefix, DosErrorText(number));
}

}  // namespace dos
