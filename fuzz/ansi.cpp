// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes through WriteAnsi, cut into calls at NUL bytes; the byte after each cut picks
// a cursor, window, scroll or size operation to run between the calls.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/vexil/error.h"
#include "console/crt_console.h"

namespace {

class CheckingView : public vexil::CrtView {
 public:
  explicit CheckingView(const vexil::TCrtConsole& crt) : crt_(crt) {}
  void Changed(const vexil::CrtDamage& d) override {
    for (const vexil::CrtRowSpan& s : d.spans) {
      if (s.row < 0 || s.row >= crt_.ScreenSizeY() || s.first < 0 || s.first >= s.last ||
          s.last > vexil::crt::kMaxCells) {
        __builtin_trap();
      }
    }
  }

 private:
  const vexil::TCrtConsole& crt_;
};

// The buffer's text with the wrapped lines joined: a new screen size lays the lines out anew but
// must keep this.
std::u16string JoinedText(const vexil::TCrtConsole& crt) {
  std::u16string text;
  const vexil::TScreenBuffer& buffer = crt.ScreenBuffer();
  for (size_t i = 0; i < buffer.size(); ++i) {
    for (const vexil::ScreenChar& c : buffer[i])
      text.push_back(c.Char);
    if (i + 1 == buffer.size() || !crt.WrapsToNext(static_cast<int>(i))) text.push_back(u'\n');
  }
  return text;
}

void Operate(vexil::TCrtConsole& crt, uint8_t op, uint8_t a, uint8_t b) {
  switch (op % 12) {
    case 0:
      crt.GoToXY(a, b);
      break;
    case 1:
      crt.Window(a, b, static_cast<uint16_t>(a + b % 40), static_cast<uint16_t>(b + a % 20));
      break;
    case 2:
      crt.Window(1, 1, crt.ScreenSizeX(), crt.ScreenSizeY());
      break;
    case 3:
      crt.ClrEol();
      break;
    case 4:
      crt.DelLine();
      break;
    case 5:
      crt.InsLine();
      break;
    case 6:
      crt.LineUp();
      crt.PageUp();
      break;
    case 7:
      crt.LineDown();
      crt.PageDown();
      break;
    case 8:
      crt.ToFirst();
      break;
    case 9:
    case 10: {
      const std::u16string before = JoinedText(crt);
      const int cols = crt.ScreenSizeX(), rows = crt.ScreenSizeY();
      if (op % 12 == 9) {
        crt.Resize(a * 8, b * 4);
      } else {
        crt.SetScreenSize(a, b);
      }
      if (JoinedText(crt) != before) __builtin_trap();
      // A new size puts the cursor on the screen, wherever GoToXY had left it.
      const bool resized = crt.ScreenSizeX() != cols || crt.ScreenSizeY() != rows;
      if (resized && (crt.CaretPos().Y > crt.ScreenSizeY() || crt.ScreenTop() < 0)) {
        __builtin_trap();
      }
      break;
    }
    default:
      crt.SetGraficMode(a & 1);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexil::TCrtConsole crt;
  CheckingView view(crt);
  crt.SetView(&view);
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const size_t cut = rest.find('\0');
    const std::string_view part = rest.substr(0, cut);
    try {
      crt.WriteAnsi(part);
    } catch (const vexil::Error&) {
      // an invalid number in a sequence: reported, the rest of the text was written
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
    if (rest.size() >= 3) {
      Operate(crt, static_cast<uint8_t>(rest[0]), static_cast<uint8_t>(rest[1]),
              static_cast<uint8_t>(rest[2]));
      rest.remove_prefix(3);
    }
  }
  const vexil::CrtPoint p = crt.CaretPos();
  // X may stand one past the last column: the deferred wrap.
  if (p.X < 1 || p.X > vexil::crt::kMaxCells + 1 || p.Y < 1 || p.Y > vexil::crt::kMaxCells) {
    __builtin_trap();
  }
  for (const vexil::TScreenLine& line : crt.ScreenBuffer()) {
    if (line.size() > vexil::crt::kMaxCells) __builtin_trap();
  }
  (void)crt.Text();
  return 0;
}
