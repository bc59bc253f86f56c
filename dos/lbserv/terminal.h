// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The terminal layer standing in for the real-mode console, video and keyboard services.
//
// Output: text written through the character output goes to standard output as bytes when that
// is not a terminal (as a redirected console would receive it), while screen control (clearing,
// cursor moves, video services) only changes the program's own screen model. On a terminal the
// model is drawn instead: the alternate screen, the 25 rows at the top left, a block or line
// cursor, and the attributes as colours.
//
// Keyboard: raw, non-blocking key reads when standard input is a terminal; no keys otherwise.

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos/lbserv/screen_model.h"

#include <termios.h>

namespace vexil::lbserv {

// Key codes as the keyboard service gives them: ASCII, or an extended key's scan code × 256.
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyPageDown = 0x51 << 8;

class Display {
 public:
  explicit Display(int fd = 1);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  ScreenModel& Model() { return model_; }

  // Page 0 in the colour 80-column text mode.
  void SetTextMode();
  // Clears with attribute 7 and homes the cursor.
  void Clear();
  // Teletype text through the character output.
  void Out(std::string_view text);
  // A block cursor (scan lines 0 to 7, or 0 to 11 on monochrome).
  void BlockCursor();
  // Video services 0 to 7 with the registers of the call.
  struct Registers {
    uint8_t ah = 0, al = 0, bh = 0, ch = 0, cl = 0, dh = 0, dl = 0;
  };
  void VideoService(const Registers& r);
  // Draws what changed (on a terminal).
  void Flush();

 private:
  void WriteAll(std::string_view bytes);

  int fd_;
  bool tty_;
  ScreenModel model_;
  std::string pending_;
};

class Keyboard {
 public:
  explicit Keyboard(int fd = 0);
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // A waiting key, or 0 when there is none.
  int EventKey();
  // Waits for one character of standard input; false at its end.
  bool WaitChar();

 private:
  std::optional<uint8_t> ReadByte(int timeoutMs);

  int fd_;
  bool tty_;
  bool eof_ = false;
  termios saved_{};
};

// Interrupt, termination and hang-up set a flag that the servers' waits look at, so that they
// leave through their normal shutdown and the terminal is restored.
void InstallStopSignals();
bool StopRequested();

// The code page of the PC's text screen, as UTF-8.
std::string GlyphUtf8(uint8_t ch);

}  // namespace vexil::lbserv
