#include "platform/services/host_streams.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/services/code_page.h"
#include "platform/services/shown_text.h"

namespace dos {

namespace {

std::FILE*& HostStdout() {
  static std::FILE* host = stdout;
  return host;
}

bool& StatusLineShown() {
  static bool shown = false;
  return shown;
}

bool WriteBytes(int fd, const char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void WriteAll(int fd, const std::string& text) {
  (void)WriteBytes(fd, text.data(), text.size());  // the status line is a courtesy
}

// The status line goes before anything else reaches the terminal: back to its start and the
// row cleared.
void EraseStatusLine() {
  if (!StatusLineShown()) return;
  WriteAll(STDERR_FILENO, "\r\x1b[K");
  StatusLineShown() = false;
}

// Printable ASCII and the layout controls are the same bytes in the code page, in UTF-8 and
// on the terminal.
bool IsPlainText(const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    auto byte = static_cast<unsigned char>(data[i]);
    bool layout = byte == '\t' || byte == '\n' || byte == '\r' || byte == '\a';
    if ((byte < 0x20 && !layout) || byte >= 0x7F) return false;
  }
  return true;
}

ssize_t WriteInUtf8(void* cookie, const char* data, size_t size) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
  EraseStatusLine();
  bool written = IsPlainText(data, size)
                     ? WriteBytes(fd, data, size)
                     : WriteToTerminal(fd, CodePageToUtf8(std::string_view(data, size)));
  return written ? static_cast<ssize_t>(size) : -1;
}

}  // namespace

// stdout and stderr become streams that turn the code page into UTF-8 on their way out, so
// that every message, listing line and prompt shows its characters in the terminal and logs,
// and no control character that a name brings acts on the terminal.
void ConvertStandardStreams() {
  static bool converted = false;
  if (converted) return;
  HostStdout() = stdout;
  cookie_io_functions_t io = {nullptr, WriteInUtf8, nullptr, nullptr};
  std::FILE* out = fopencookie(reinterpret_cast<void*>(intptr_t{STDOUT_FILENO}), "w", io);
  std::FILE* err = fopencookie(reinterpret_cast<void*>(intptr_t{STDERR_FILENO}), "w", io);
  if (!out || !err) return;
  // Line by line on a terminal, and where the program was started so (stdbuf -oL): a log
  // then holds every line written before a kill.
  bool lines = isatty(STDOUT_FILENO) || __flbf(stdout);
  setvbuf(out, nullptr, lines ? _IOLBF : _IOFBF, BUFSIZ);
  setvbuf(err, nullptr, _IONBF, 0);
  std::fflush(stdout);
  std::fflush(stderr);
  stdout = out;
  stderr = err;
  converted = true;
}

std::FILE* HostOutput() {
  return HostStdout();
}

void ShowStatusLine(const std::string& text) {
  std::fflush(stdout);
  EraseStatusLine();
  if (text.empty()) return;
  // The line's own controls around its text, which goes through the terminal's filter.
  WriteAll(STDERR_FILENO, "\r" + TerminalText(CodePageToUtf8(text)) + "\x1b[K");
  StatusLineShown() = true;
}

void PrintHostText(std::string_view text) {
  std::fflush(stdout);
  std::fflush(HostOutput());
  EraseStatusLine();
  (void)WriteToTerminal(fileno(HostOutput()), text);  // as stdio's own writes, unchecked
}

void PrintHostMessage(std::string_view text) {
  std::fflush(stdout);
  std::fflush(stderr);
  EraseStatusLine();
  (void)WriteToTerminal(STDERR_FILENO, text);  // as stdio's own writes, unchecked
}

}  // namespace dos
