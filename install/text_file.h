#pragma once

// DOS text files: lines end in CR LF. A line is read without its line end (a bare LF ends a
// line as well, and Ctrl-Z ends the text); a line is written with CR LF, except a last line
// that had none, which stays without. A line longer than
// the 255 characters of a line buffer arrives in pieces, and writing each piece back the way it
// came keeps the line whole.

#include <cstddef>

#include "platform/services/dos.h"

/// The characters of one line buffer, without its terminator.
inline constexpr int kLineLimit = 255;

/// Where a piece read by TextReader::ReadLine stands in its line.
struct LinePiece {
  bool first = true;    // the piece begins its line
  bool last = true;     // the line ends after the piece
  bool lineEnd = true;  // the file ends the line with a line end; not so a last line cut short
  /// True when the line was longer than one buffer and came in pieces.
  [[nodiscard]] bool Split() const { return !(first && last); }
};

/// A DOS text file open for reading, one line (or piece of a long line) at a time.
class TextReader {
 public:
  TextReader() = default;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader();

  /// Opens `path` for reading; 0, or -1 with the DOS error number recorded.
  [[nodiscard]] int Open(const char* path);
  /// Reads the next line (at most kLineLimit characters) into `line` (256 characters):
  /// 1 read, 0 at the end of the text, -1 on a read error (DOS error number recorded).
  [[nodiscard]] int ReadLine(char* line, LinePiece& piece);
  /// The number of the line that the last piece belongs to, counted from 1.
  [[nodiscard]] int LineNumber() const { return lineNumber_; }
  /// Closes the file; 0 or -1.
  [[nodiscard]] int Close();

 private:
  /// The next byte of the file in `c`: 1, 0 at the end, -1 on a read error.
  [[nodiscard]] int NextByte(char& c);
  /// The next byte without taking it.
  [[nodiscard]] int PeekByte(char& c);
  /// Takes the byte that PeekByte showed.
  void TakeByte();

  dos::Handle handle_ = -1;
  char buffer_[512];
  size_t start_ = 0;
  size_t end_ = 0;
  bool ended_ = false;  // end of file or Ctrl-Z met
  char carry_ = 0;      // a byte taken from the file but not yet delivered
  bool hasCarry_ = false;
  bool midLine_ = false;
  int lineNumber_ = 0;
};

/// A DOS text file created (or truncated) for writing.
class TextWriter {
 public:
  TextWriter() = default;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter();

  /// Creates `path`, truncating an existing file; 0, or -1 with the DOS error number recorded.
  [[nodiscard]] int Create(const char* path);
  /// Writes `line`, with CR LF when `piece` ends its line with a line end: 0, or the DOS error
  /// number of the failure (kErrorDiskFull for a write cut short by a full disk).
  [[nodiscard]] int WriteLine(const char* line, const LinePiece& piece);
  /// Closes the file; 0 or -1.
  [[nodiscard]] int Close();

 private:
  dos::Handle handle_ = -1;
};

/// True when an edit that lengthens the line held in `line` by `growth` characters leaves it
/// within kLineLimit; a line that came in pieces is already too long to grow.
[[nodiscard]] bool LineCanGrow(const char* line, const LinePiece& piece, int growth);

/// Writes "Line %d of %s would be longer than 255 characters\n" to standard error.
void ReportLineTooLong(int lineNumber, const char* path);
