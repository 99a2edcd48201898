#pragma once

// DOS error numbers, their texts, and the program's last recorded error number.
// Inside the platform errors travel as values (an error number, 0 for success); the DOS
// services record the number of a failed call in one place, SetDosError, and programs read
// it right after the failing call and hand it to the system-error report.

namespace dos {

enum DosErrorNumber : int {
  kErrorNone = 0,
  kErrorFileNotFound = 2,      // "No such file or directory"
  kErrorPathNotFound = 3,      // "Path not found"
  kErrorTooManyOpenFiles = 4,  // "Too many open files"
  kErrorAccessDenied = 5,      // "Permission denied"
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorInvalidAccess = 12,
  kErrorInvalidData = 13,
  kErrorInvalidDrive = 15,
  kErrorCurrentDirectory = 16,  // removing the current directory
  kErrorNotSameDevice = 17,
  kErrorNoMoreFiles = 18,
  kErrorWriteProtect = 19,
  kErrorNotReady = 21,
  kErrorSeek = 25,
  kErrorWriteFault = 29,
  kErrorReadFault = 30,
  kErrorGeneralFailure = 31,
  kErrorSharingViolation = 32,
  kErrorDiskFull = 39,
  kErrorNotSupported = 50,
  kErrorFileExists = 80,
  kErrorInvalidParameter = 87,
  kErrorDirectoryNotEmpty = 145,  // removing a directory that holds entries
  kErrorNameTooLong = 206,
};

/// The last DOS error number recorded by a failed service call (0 before any failure).
int DosError();

/// Records `number` as the last DOS error number; the one place that sets it.
void SetDosError(int number);

/// The DOS error number for `error`, the errno of a failed host call, where that errno means
/// the same for every call: a full disk, a spent quota and a file grown past the host's size
/// limit are kErrorDiskFull. Any other errno gives `otherwise`, the caller's reading of its call.
[[nodiscard]] int DosErrorFromErrno(int error, int otherwise);

/// The text of a DOS error number; "Unknown error" for a number without a text.
const char* DosErrorText(int number);

/// Writes "%s: %s\n" with `prefix` and the text of the DOS error number `number` to standard
/// error, after what standard output holds.
void ReportSystemError(const char* prefix, int number);

}  // namespace dos
