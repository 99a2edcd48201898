#include "platform/terminal/terminal.h"

#define NCURSES_WIDECHAR 1
#include <langinfo.h>
#include <ncurses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/process/process.h"
#include "platform/services/code_page.h"
#include "platform/terminal/escape_sequence.h"

namespace dos {

namespace {

// The PC's glyphs for the control bytes 0x00 to 0x1F, which the code pages leave to the
// control characters; 0x7F is a house. Every other byte shows the code page's character.
constexpr char16_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char16_t kDeleteGlyph = 0x2302;

// PC colour numbers (blue = 1, red = 4) in the terminal's order (red = 1, blue = 4).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr int kEscapeDelayMs = 25;
// A bracketed paste ends with its closing sequence, or after this much silence.
constexpr int kPasteSilenceMs = 500;
// Longer than any sequence a key sends: what runs on is not read as a key.
constexpr size_t kLongestSequence = 32;

struct KeyScan {
  int key;
  uint8_t scan;
};

constexpr KeyScan kKeyScans[] = {
    {KEY_F(1), 0x3B},
    {KEY_F(2), 0x3C},
    {KEY_F(3), 0x3D},
    {KEY_F(4), 0x3E},
    {KEY_F(5), 0x3F},
    {KEY_F(6), 0x40},
    {KEY_F(7), 0x41},
    {KEY_F(8), 0x42},
    {KEY_F(9), 0x43},
    {KEY_F(10), 0x44},
    {KEY_HOME, 0x47},
    {KEY_UP, 0x48},
    {KEY_PPAGE, 0x49},
    {KEY_LEFT, 0x4B},
    {KEY_RIGHT, 0x4D},
    {KEY_END, 0x4F},
    {KEY_DOWN, 0x50},
    {KEY_NPAGE, 0x51},
    {KEY_IC, 0x52},
    {KEY_DC, 0x53},
    {KEY_RESIZE, kScanTerminalResized},
    // The same keys with Shift, and the names some descriptions give Home and End.
    {KEY_SHOME, 0x47},
    {KEY_SR, 0x48},
    {KEY_SPREVIOUS, 0x49},
    {KEY_SLEFT, 0x4B},
    {KEY_SRIGHT, 0x4D},
    {KEY_SEND, 0x4F},
    {KEY_SF, 0x50},
    {KEY_SNEXT, 0x51},
    {KEY_FIND, 0x47},
    {KEY_SELECT, 0x4F},
};

// Keys with Ctrl or Alt have no fixed codes in curses, only names such as "kDN5": the name
// without its number is the key.
constexpr struct {
  const char* name;
  uint8_t scan;
} kModifiedKeys[] = {
    {"kHOM", 0x47}, {"kUP", 0x48},  {"kPRV", 0x49}, {"kLFT", 0x4B},
    {"kRIT", 0x4D}, {"kEND", 0x4F}, {"kDN", 0x50},  {"kNXT", 0x51},
};

// Wide-character output needs a UTF-8 character type; a plain "C" locale gets the UTF-8 one.
void ChooseLocale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

char32_t ScreenGlyph(uint8_t byte) {
  if (byte < 0x20) return kControlGlyphs[byte];
  return byte == 0x7F ? kDeleteGlyph : CodePageCharacter(byte);
}

struct Terminal::Screen {
  SCREEN* screen = nullptr;
  bool colours = false;
};

std::unique_ptr<Terminal> Terminal::Open(std::string& problem) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    problem = "Standard input and output must be a terminal";
    return nullptr;
  }
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
    problem = "The terminal type is not known (TERM)";
    return nullptr;
  }
  std::unique_ptr<Terminal> terminal(new Terminal());
  // The alternate screen brings the cursor back, but leaving curses moves it to the left edge;
  // the terminal's own saved cursor puts it back where the user had it.
  const char* save = tigetstr("sc");
  const char* restore = tigetstr("rc");
  if (save && save != reinterpret_cast<char*>(-1) && restore &&
      restore != reinterpret_cast<char*>(-1)) {
    terminal->saveCursor_ = save;
    terminal->restoreCursor_ = restore;
  }
  del_curterm(cur_term);
  return terminal;
}

Terminal::~Terminal() {
  if (!screen_) return;
  endwin();
  delscreen(screen_->screen);
  delete screen_;
  std::fputs(restoreCursor_.c_str(), HostOutput());
  std::fflush(HostOutput());
}

void Terminal::Start() {
  if (screen_) return;
  ChooseLocale();
  // The screen is drawn in UTF-8 already: it goes to the host's stream, not the converting one.
  std::fflush(stdout);
  std::fputs(saveCursor_.c_str(), HostOutput());
  std::fflush(HostOutput());
  SCREEN* screen = newterm(nullptr, HostOutput(), stdin);
  if (!screen) {
    std::fputs("Terminal cannot be opened\n", stderr);
    EndProgram(4);
  }
  screen_ = new Screen{screen, false};
  set_escdelay(kEscapeDelayMs);
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  idlok(stdscr, TRUE);
  if (has_colors() && start_color() == OK) {
    use_default_colors();
    screen_->colours = true;
  }
}

void Terminal::Size(int& cols, int& rows) const {
  if (screen_) {
    getmaxyx(stdscr, rows, cols);
    return;
  }
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col && size.ws_row) {
    cols = size.ws_col, rows = size.ws_row;
    return;
  }
  cols = 80, rows = 25;
}

short Terminal::ColourPair(short foreground, short background) {
  short& pair = pairs_[foreground + 1][background + 1];
  if (pair == 0 && nextPair_ < COLOR_PAIRS) {
    init_pair(nextPair_, foreground, background);
    pair = nextPair_++;
  }
  return pair;
}

void Terminal::Show(const uint8_t* cells, int cols, int rows, int cursorCol, int cursorRow) {
  Start();
  int height, width;
  getmaxyx(stdscr, height, width);
  std::vector<cchar_t> line(cols);
  for (int row = 0; row < rows && row < height; ++row) {
    for (int col = 0; col < cols; ++col) {
      const uint8_t* cell = cells + 2 * (row * cols + col);
      uint8_t attribute = cell[1];
      attr_t attrs = attribute & 0x80 ? A_BLINK : A_NORMAL;
      short pair = 0;
      uint8_t colours = attribute & 0x7F;
      if (colours == 0x70) {
        attrs |= A_REVERSE;
      } else if (colours != 0x07 && screen_->colours) {
        short foreground = kCursesColour[colours & 0x07];
        if (colours & 0x08) {
          if (COLORS >= 16)
            foreground += 8;
          else
            attrs |= A_BOLD;
        }
        pair = ColourPair(foreground, kCursesColour[(colours >> 4) & 0x07]);
      } else if (colours & 0x08) {
        attrs |= A_BOLD;
      }
      wchar_t glyph[2] = {static_cast<wchar_t>(ScreenGlyph(cell[0])), 0};
      setcchar(&line[col], glyph, attrs, pair, nullptr);
    }
    mvadd_wchnstr(row, 0, line.data(), cols < width ? cols : width);
  }
  bool visible = cursorCol >= 1 && cursorCol <= cols && cursorRow >= 1 && cursorRow <= rows;
  curs_set(visible ? 1 : 0);
  if (visible) move(cursorRow - 1, cursorCol - 1);
  refresh();
}

namespace {

/// The key of a code that curses decoded, or nothing for a key a DOS program does not know.
std::optional<TerminalKey> CursesKey(wint_t key) {
  if (key == KEY_BACKSPACE) return TerminalKey{8, 0};
  if (key == KEY_ENTER) return TerminalKey{13, 0};
  for (const KeyScan& entry : kKeyScans) {
    if (entry.key == static_cast<int>(key)) return TerminalKey{0, entry.scan};
  }
  const char* name = keyname(static_cast<int>(key));
  if (name == nullptr) return std::nullopt;
  for (const auto& entry : kModifiedKeys) {
    size_t length = std::strlen(entry.name);
    if (std::strncmp(name, entry.name, length) == 0 && name[length] >= '2' && name[length] <= '8')
      return TerminalKey{0, entry.scan};
  }
  return std::nullopt;
}

/// Reads and drops a bracketed paste up to its closing sequence.
void SkipPaste() {
  timeout(kPasteSilenceMs);
  size_t matched = 0;
  for (wint_t c = 0; matched < kPasteEnd.size();) {
    int kind = get_wch(&c);
    if (kind == ERR && errno == EINTR) continue;
    if (kind == ERR) break;
    if (kind == KEY_CODE_YES) {
      matched = 0;
      continue;
    }
    if (c == static_cast<unsigned char>(kPasteEnd[matched]))
      ++matched;
    else
      matched = c == 0x1B ? 1 : 0;
  }
}

/// What an Esc that curses could not decode stands for: a bare Esc when nothing follows within
/// the escape delay, else the key of the sequence that follows, or nothing when that sequence
/// is to be ignored (Alt with a key, a mouse report, a paste, an unknown code).
std::optional<TerminalKey> ReadAfterEscape() {
  std::string rest;
  std::optional<TerminalKey> key;
  timeout(kEscapeDelayMs);
  while (true) {
    wint_t c = 0;
    errno = 0;
    int kind = get_wch(&c);
    if (kind == ERR && errno == EINTR) continue;
    if (kind == ERR) {
      if (rest.empty()) key = TerminalKey{27, 0};
      break;
    }
    if (kind == KEY_CODE_YES) {
      // A resize within the delay after a bare Esc is no part of it: the Esc is kept, and the
      // resize is read next.
      if (c == KEY_RESIZE && rest.empty()) {
        ungetch(KEY_RESIZE);
        key = TerminalKey{27, 0};
      } else {
        key = CursesKey(c);
      }
      break;
    }
    if (c >= 0x80) break;  // Alt with a character beyond ASCII
    rest += static_cast<char>(c);
    if (SequenceComplete(rest)) {
      if (OpensPaste(rest)) SkipPaste();
      if (uint8_t scan = SequenceScan(rest)) key = TerminalKey{0, scan};
      break;
    }
    if (rest.size() > kLongestSequence) break;
  }
  timeout(-1);
  return key;
}

}  // namespace

TerminalKey Terminal::ReadKey() {
  Start();
  while (true) {
    wint_t key = 0;
    errno = 0;
    int kind = get_wch(&key);
    // A signal interrupts the wait; any other failure is input that has ended, answered as Esc
    // so that the program leaves instead of waiting for ever.
    if (kind == ERR && errno == EINTR) continue;
    if (kind == ERR) return {27, 0};
    if (kind == KEY_CODE_YES) {
      if (std::optional<TerminalKey> known = CursesKey(key)) return *known;
      continue;
    }
    if (key == 27) {
      if (std::optional<TerminalKey> known = ReadAfterEscape()) return *known;
      continue;
    }
    if (key == 127) return {8, 0};
    if (key == 10) return {13, 0};
    if (key < 0x80) return {static_cast<uint8_t>(key), 0};
    // Typed characters beyond ASCII arrive as Unicode; the byte is their code page place.
    int byte = CodePageByte(static_cast<char32_t>(key));
    if (byte >= 0) return {static_cast<uint8_t>(byte), 0};
  }
}

void Terminal::Beep() {
  Start();
  beep();
}

}  // namespace dos
