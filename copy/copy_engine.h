#pragma once

// The copy engine: one source file's bytes into an open destination, through one large buffer,
// with read-back verification.

#include <cstddef>
#include <cstdint>

#include "copy/copy_options.h"
#include "copy/copy_progress.h"
#include "platform/services/dos.h"

/// The most bytes one read or write moves (the largest multiple of 16 below 64 KB).
inline constexpr size_t kChunkBytes = 65520;
/// The smallest copy buffer that REPLIX works with.
inline constexpr uint64_t kMinimumBuffer = 4096;
/// The largest copy buffer REPLIX takes, however much memory is free: sixteen whole chunks
/// keep reads and writes full-sized, and more gains nothing once the host caches the files.
inline constexpr uint64_t kBufferCap = 16 * kChunkBytes;

/// The copy buffer's size: the largest free block, rounded down to 16, less 16, capped.
uint64_t CopyBufferSize();

/// Ends the program with exit code 4, after "Buffer size: ..." and the need for 4 KB, when
/// the copy buffer would be smaller than kMinimumBuffer.
void RequireCopyBuffer();

/// Copies `sourcePath` into the open `destination` (the file `destPath`) at its position and
/// verifies it when the options ask, telling `progress` (when given) how far it is: kDone; kRetry
/// after a failed write (which closed and deleted the destination and left kNoHandle in
/// `destination`) or a failed verification (which cut it back); kEndOfRun when the source cannot be
/// read, and for any failure while an /IF modifier is on. `listedSize` is the source's size as its
/// directory listed it (0 where not known); it chooses only the way the bytes are copied.
[[nodiscard]] CopyResult CopyFileData(const char* sourcePath, uint64_t listedSize,
                                      const char* destPath, dos::Handle& destination,
                                      const CopyOptions& options, CopyProgress* progress = nullptr);

/// What one read or write of a chunk moved: `bytes`, or the DOS error number `error` that
/// stopped it (0 when none did).
struct ChunkResult {
  size_t bytes = 0;
  int error = 0;
};

/// The error of a read that delivers nothing: a number the system has no text for.
inline constexpr int kNothingRead = 0x7FFF;

/// One read of at most kChunkBytes: the bytes read, or the error of a failed read (a read that
/// delivers nothing has an error without a text).
[[nodiscard]] ChunkResult ReadChunk(dos::Handle handle, uint8_t* position, size_t count);

/// One write of at most kChunkBytes: the bytes written (0: the disk is full), or the error.
[[nodiscard]] ChunkResult WriteChunk(dos::Handle handle, const uint8_t* position, size_t count);
