// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/lbserv/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace vexil::lbserv {

namespace {

volatile std::sig_atomic_t gStop = 0;

// The handler does nothing but set the flag, because little else is allowed inside a signal
// handler; the waits notice it later.
extern "C" void OnStopSignal(int) {
  gStop = 1;
}

// Code points of the screen's code page for 0x00-0x1F, 0x7F and 0x80-0xFF.
constexpr std::array<uint16_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
// Indexed by the character code less 0x80, so entry 0 belongs to 0x80 and entry 127 to 0xFF.
constexpr std::array<uint16_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The screen's colour numbers (blue first) as the terminal's (red first).
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

// Bit 3 of the attribute becomes bold, bits 0-2 the foreground and bits 4-6 the background; bit 7
// is not shown. 0x1F gives 0;1;37;44, bright white on blue. The leading 0 stops bold from carrying
// over from the cell before.
std::string Sgr(uint8_t attr) {
  std::string s = "\x1b[0";
  if (attr & 0x08) s += ";1";
  s += ";3" + std::to_string(kAnsiColour[attr & 7]);
  s += ";4" + std::to_string(kAnsiColour[(attr >> 4) & 7]);
  return s + "m";
}

}  // namespace

// Code points up to 0xFFFF are enough for the tables, so three bytes are the longest form. 0x82
// maps to U+00E9 and becomes C3 A9; 0xC4 maps to U+2500 and becomes E2 94 80.
std::string GlyphUtf8(uint8_t ch) {
  uint32_t cp = ch < 0x20    ? kLowGlyphs[ch]
                : ch == 0x7F ? 0x2302
                : ch >= 0x80 ? kHighGlyphs[ch - 0x80]
                             : ch;
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

void InstallStopSignals() {
  // The flags stay zero, without SA_RESTART, so a signal breaks a blocking read with EINTR and
  // WaitChar gets to look at the stop flag.
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    sigaction(sig, &sa, nullptr);
  // With SIGPIPE ignored, writing to a closed pipe returns an error that WriteAll can handle
  // instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() {
  return gStop != 0;
}

Display::Display(int fd) : fd_(fd), tty_(isatty(fd) == 1) {
  // The alternate screen leaves the user's earlier terminal contents alone; the destructor
  // switches back to them.
  if (tty_) WriteAll("\x1b[?1049h\x1b[H\x1b[2J");
}

Display::~Display() {
  if (tty_) WriteAll("\x1b[0m\x1b[?25h\x1b[0 q\x1b[?1049l");
}

void Display::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    // A signal may interrupt the write before any byte has gone out, so the same bytes are tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed output loses the screen, never the service
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void Display::SetTextMode() {
  model_.SetMode(3);
  Flush();
}

void Display::Clear() {
  model_.Clear();
  Flush();
}

void Display::Out(std::string_view text) {
  model_.Write(text);
  // Without a terminal the raw bytes are the output, and the Flush below only discards the dirty
  // marks.
  if (!tty_) WriteAll(text);
  Flush();
}

void Display::BlockCursor() {
  model_.SetCursorShape(0, model_.Monochrome() ? 11 : 7);
  Flush();
}

void Display::VideoService(const Registers& r) {
  ScreenModel& m = model_;
  switch (r.ah & 7) {
    case 0:
      // Bit 7, by which a BIOS caller asks to keep the display memory, is dropped: 0x83 sets mode
      // 3 and clears the pages all the same.
      m.SetMode(r.al & 0x7F);
      break;
    case 1:
      m.SetCursorShape(r.ch, r.cl);
      break;
    case 2:
      m.SetCursor(r.bh, r.dh, r.dl);
      break;
    case 5:
      m.SelectPage(r.al);
      break;
    case 6:
      // BH is the fill attribute here, while in service 2 it is the page. CH and CL give the upper
      // left corner, DH and DL the lower right.
      m.ScrollUp(r.al, r.bh, r.ch, r.cl, r.dh, r.dl);
      break;
    case 7:
      m.ScrollDown(r.al, r.bh, r.ch, r.cl, r.dh, r.dl);
      break;
    default:  // 3 reads the cursor and 4 the light pen: nothing to show
      break;
  }
  Flush();
}

void Display::Flush() {
  if (!tty_) {
    model_.TakeDirty();
    return;
  }
  std::string out;
  int page = model_.ActivePage();
  for (int row : model_.TakeDirty()) {
    // Terminal rows and columns count from 1, those of the model from 0.
    out += "\x1b[" + std::to_string(row + 1) + ";1H";
    // No attribute equals -1, so the first cell of each row sends its colours; after that only a
    // change does.
    int last = -1;
    for (int col = 0; col < model_.Cols(); ++col) {
      const Cell& c = model_.At(page, row, col);
      if (c.attr != last) {
        out += Sgr(c.attr);
        last = c.attr;
      }
      out += GlyphUtf8(c.ch);
    }
    out += "\x1b[0m\x1b[K";
  }
  // Drawing rows moves the terminal's cursor, so it is put in its place after the last of them.
  out += "\x1b[" + std::to_string(model_.CursorRow(page) + 1) + ";" +
         std::to_string(model_.CursorCol(page) + 1) + "H";
  if (model_.CursorStart() & 0x20) {
    out += "\x1b[?25l";
  } else {
    // A shape that starts at the top of the cell is a block, anything else a line.
    out += model_.CursorStart() <= 1 ? "\x1b[?25h\x1b[2 q" : "\x1b[?25h\x1b[4 q";
  }
  WriteAll(out);
}

Keyboard::Keyboard(int fd) : fd_(fd), tty_(isatty(fd) == 1) {
  // tty_ stays true only when the old settings were really saved, because the destructor writes
  // saved_ back on the strength of it.
  if (!tty_ || tcgetattr(fd_, &saved_) != 0) {
    tty_ = false;
    return;
  }
  termios raw = saved_;
  // Keys arrive singly and without echo. ISIG is left as it was, so the interrupt key can still
  // raise its signal.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // Without ICRNL, Enter arrives as 13, and without IXON, Ctrl-S and Ctrl-Q are ordinary keys.
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
  // A read with nothing waiting returns 0 at once, which is why WaitChar must not take 0 from a
  // terminal for the end of input.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &raw);
}

Keyboard::~Keyboard() {
  if (tty_) tcsetattr(fd_, TCSANOW, &saved_);
}

// A timeout, an error and the end of input all come back as no byte.
std::optional<uint8_t> Keyboard::ReadByte(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
  uint8_t b = 0;
  if (::read(fd_, &b, 1) != 1) return std::nullopt;
  return b;
}

int Keyboard::EventKey() {
  if (!tty_) return 0;
  std::optional<uint8_t> b = ReadByte(0);
  if (!b) return 0;
  if (*b != 0x1B) return *b;
  // A terminal sends an extended key as an escape sequence in one go; Escape alone stays alone.
  std::optional<uint8_t> next = ReadByte(30);
  if (!next || (*next != '[' && *next != 'O')) return kKeyEscape;
  std::string seq;
  for (;;) {
    std::optional<uint8_t> c = ReadByte(30);
    if (!c) return 0;
    seq += static_cast<char>(*c);
    // Digits and semicolons lie below 0x40, so they keep the loop going, and the final letter or
    // tilde ends it. Page Down arrives as 6 and ~, which the table turns into 0x51 << 8.
    if (*c >= 0x40 && *c <= 0x7E) break;
    if (seq.size() > 8) return 0;
  }
  struct KeyName {
    const char* seq;
    int scan;
  };
  static constexpr KeyName kKeys[] = {{"6~", 0x51}, {"5~", 0x49}, {"A", 0x48},  {"B", 0x50},
                                      {"C", 0x4D},  {"D", 0x4B},  {"H", 0x47},  {"F", 0x4F},
                                      {"1~", 0x47}, {"4~", 0x4F}, {"2~", 0x52}, {"3~", 0x53}};
  for (const KeyName& k : kKeys) {
    if (seq == k.seq) return k.scan << 8;
  }
  // An unknown sequence counts as no key rather than as Escape, so an unlisted function key cannot
  // end the server.
  return 0;
}

bool Keyboard::WaitChar() {
  // Once the input has ended, later calls return at once, so paused output runs on without
  // stopping.
  if (eof_) return false;
  for (;;) {
    if (StopRequested()) return false;
    if (tty_) {
      pollfd p{fd_, POLLIN, 0};
      // The wait is cut into slices of 200 ms so that the stop flag is looked at between them.
      if (poll(&p, 1, 200) <= 0) continue;
    }
    uint8_t b = 0;
    ssize_t n = ::read(fd_, &b, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && tty_) continue;
    eof_ = true;
    return false;
  }
}

}  // namespace vexil::lbserv
