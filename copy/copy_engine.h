#pragma once

// The copy engine: one source file's bytes into an open destination, through one large buffer,
// with read-back verification.

#include <cstddef>
#include <cstdint>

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

/// Copies copyRun.sourcePath into `destination` at its position and verifies it when asked:
/// 0 copied; 1 retryable (a failed write closed and deleted the destination, a failed
/// verification cut it back); -1 the run ends (also for any failure while an /IF modifier is on).
int CopyFileData(dos::Handle destination);

/// One read of at most kChunkBytes: the bytes read, or -1 on an error or when none came.
long ReadChunk(dos::Handle handle, uint8_t* position, size_t count);

/// One write of at most kChunkBytes: the bytes written (0: the disk is full), or -1.
long WriteChunk(dos::Handle handle, const uint8_t* position, size_t count);
