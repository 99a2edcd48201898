#include "install/text_file.h"

#include <cstdio>
#include <cstring>

#include "platform/services/dos_error.h"

namespace {

constexpr char kControlZ = 0x1A;

}  // namespace

TextReader::~TextReader() {
  // A reader closes here only when its owner did not; nothing read can be lost.
  (void)Close();
}

int TextReader::Open(const char* path) {
  return dos::OpenFile(path, dos::Access::kRead, handle_);
}

int TextReader::NextByte(char& c) {
  int status = PeekByte(c);
  if (status == 1) TakeByte();
  return status;
}

void TextReader::TakeByte() {
  if (hasCarry_)
    hasCarry_ = false;
  else
    ++start_;
}

// Returns 1 with a byte, 0 at the end of the text and -1 on a read error. The carried byte comes
// before the end check, so a CR held back at the very end is still delivered.
int TextReader::PeekByte(char& c) {
  if (hasCarry_) {
    c = carry_;
    return 1;
  }
  if (ended_) return 0;
  if (start_ == end_) {
    size_t done = 0;
    if (dos::ReadFile(handle_, buffer_, sizeof buffer_, done) != 0) return -1;
    start_ = 0;
    end_ = done;
    if (done == 0) ended_ = true;
  }
  if (ended_ || buffer_[start_] == kControlZ) {
    // Ctrl-Z marks the end of a DOS text; whatever follows it is no part of the text.
    ended_ = true;
    return 0;
  }
  c = buffer_[start_];
  return 1;
}

int TextReader::ReadLine(char* line, LinePiece& piece) {
  piece.first = !midLine_;
  piece.last = true;
  piece.lineEnd = true;
  int length = 0;
  for (;;) {
    char c = 0;
    // Once the line is full the next byte is just looked at, so a text byte stays in place for the
    // next piece.
    int status = length < kLineLimit ? NextByte(c) : PeekByte(c);
    if (status < 0) return -1;
    if (status == 0) {
      if (length == 0 && !midLine_) return 0;
      piece.lineEnd = false;
      break;
    }
    if (c == '\n') {
      if (length == kLineLimit) TakeByte();
      break;
    }
    if (c == '\r') {
      // A CR ends the line only together with the LF after it.
      if (length == kLineLimit) TakeByte();
      char next = 0;
      status = PeekByte(next);
      if (status < 0) return -1;
      if (status == 1 && next == '\n') {
        TakeByte();
        break;
      }
      // The CR has been taken, and looking past it may have refilled the buffer, so it cannot be
      // put back by moving start_.
      if (length == kLineLimit) {
        // A lone CR is text: it opens the next piece.
        carry_ = '\r';
        hasCarry_ = true;
        piece.last = false;
        break;
      }
    } else if (length == kLineLimit) {
      piece.last = false;
      break;
    }
    line[length++] = c;
  }
  line[length] = '\0';
  if (piece.first) ++lineNumber_;
  midLine_ = !piece.last;
  return 1;
}

int TextReader::Close() {
  if (handle_ < 0) return 0;
  dos::Handle handle = handle_;
  handle_ = -1;
  return dos::CloseFile(handle);
}

TextWriter::~TextWriter() {
  // Owners close and check; a writer closes here only after a failure already reported, on
  // the way to deleting what it wrote.
  (void)Close();
}

int TextWriter::Create(const char* path) {
  return dos::CreateFile(path, 0, handle_);
}

int TextWriter::WriteLine(const char* line, const LinePiece& piece) {
  char text[kLineLimit + 3];
  size_t length = std::strlen(line);
  std::memcpy(text, line, length);
  if (piece.last && piece.lineEnd) {
    text[length++] = '\r';
    text[length++] = '\n';
  }
  size_t done = 0;
  if (dos::WriteFile(handle_, text, length, done) != 0) return dos::DosError();
  return done == length ? 0 : dos::kErrorDiskFull;
}

int TextWriter::Close() {
  if (handle_ < 0) return 0;
  dos::Handle handle = handle_;
  handle_ = -1;
  return dos::CloseFile(handle);
}

bool LineCanGrow(const char* line, const LinePiece& piece, int growth) {
  if (growth <= 0) return true;
  // The other pieces' lengths are unknown here, so the total cannot be checked.
  if (piece.Split()) return false;
  return static_cast<int>(std::strlen(line)) + growth <= kLineLimit;
}

void ReportLineTooLong(int lineNumber, const char* path) {
  std::fprintf(stderr, "Line %d of %s would be longer than 255 characters\n", lineNumber, path);
}
