// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/console/screen.h"

#include <algorithm>
#include <cctype>

#include "common/vexil/error.h"
#include "server/console/graphics_commands.h"
#include "server/disk/disk_commands.h"

namespace vexil {
namespace {

// Keeps the state of one console screen that several devices write to, and answers their bus
// messages. Open sets the options and page limit and locks the console; Write then either feeds a
// line to the graphics commands or builds text, counting character cells for paging. Text arriving
// in graphics mode switches the console back to text. The lock and the font menu are returned
// through Release, which acts only once both the open state and the trace hold are gone, so
// callers clear their own flag first.
constexpr uint8_t kGraphicsSwitch = 1;
constexpr uint16_t kGraphicsRecordLength = 256;

}  // namespace

char MapDisplayByte(uint8_t b) {
  if (b >= 128 && b <= 160) return ' ';
  switch (b) {
    case 225:
      return static_cast<char>(228);
    case 226:
      return static_cast<char>(223);
    case 239:
      return static_cast<char>(246);
    case 245:
      return static_cast<char>(252);
    default:
      return static_cast<char>(b);
  }
}

void ShowConsoleText(const ServerContext& context, const std::string& text, bool lineEnd) {
  try {
    if (lineEnd) {
      context.console.WriteLn(text);
    } else {
      context.console.write(text);
    }
  } catch (const Error& e) {
    // Only the console's own Error ends here, so the caller goes on to its reply; other exceptions
    // pass through.
    context.window.WriteStatusBar(e.what(), true);
  }
}

std::string ReceiveDisplayText(MessageLink& msg) {
  std::string s;
  const uint16_t dl = msg.Pab().DL;
  s.reserve(dl);
  // Takes exactly DL bytes off the bus, so a caller must not skip the data again afterwards.
  for (uint16_t i = 0; i < dl; ++i)
    s += MapDisplayByte(msg.ReceiveTraced());
  return s;
}

ScreenOptions ParseScreenOptions(const std::string& s) {
  std::string text = UpperAscii(s);
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  const auto has = [&text](const char* option) { return text.find(option) != std::string::npos; };
  ScreenOptions o;
  o.paging = has("P=Y");
  o.noAutoLine = has("R=N");
  o.keep = has("C=N");
  o.graphics = has("G=Y");
  if (const size_t at = text.find("S="); at != std::string::npos) {
    size_t i = at + 2;
    // Leading zeros do not use up the three digits read: "S=0012" gives 12 and "S=1234" gives 123.
    // With no digit left, as in "S=" or "S=0", the size becomes 10, which keeps it apart from the
    // 0 of a missing option.
    while (i < text.size() && text[i] == '0')
      ++i;
    int size = 0, digits = 0;
    for (; i < text.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(text[i]));
         ++i, ++digits)
      size = size * 10 + (text[i] - '0');
    o.fontSize = digits > 0 ? size : 10;
  }
  return o;
}

void Screen::Open(MessageLink& msg) {
  WindowRole& window = context_.window;
  ConsoleRole& console = context_.console;
  GraphicsRole* graphics = context_.graphics;
  columns_ = console.ScreenSizeX();
  rows_ = console.ScreenSizeY();
  msg.GetOpenInfo();
  const TInfo info = msg.Info();
  uint16_t recLen = info.RecLen;
  // The QX-80 opens the screen again over an open one.
  const uint8_t st = OutputOpenStatus(info, open_ && context_.options.model != Model::QX80);
  if (st == status::kOk) {
    pageCount_ = 0;
    // One row is kept back for the key prompt: 80 columns by 25 rows give 80 * 24 = 1920 cells. A
    // console of a single row gives 0, which turns paging off.
    pageLimit_ = static_cast<uint32_t>(std::max(columns_ * (rows_ - 1), 0));
    open_ = true;
    window.EnableFontMenu(false);
    console.SetFont(console.ConsoleFont());
    written_ = false;
    console.ResetColors();
    options_ = ParseScreenOptions(info.s);
    console.SetGraficMode(options_.graphics);
    if (options_.fontSize > 0) {
      CrtFont font = console.ConsoleFont();
      font.size = options_.fontSize;
      console.SetFont(font);
    }
    if (options_.graphics) {
      if (graphics) {
        graphics->SetColor(crt::kBlack);
        graphics->SetFontColor(crt::kSilver);
        graphics->SetPenColor(crt::kSilver);
        graphics->Clear();
      }
    }
    if (!options_.keep) {
      window.UnHide();
      window.ShowConsole();
      console.ClrScr();
    }
    // Taken on every accepted open, with or without clearing; Release is the counterpart.
    console.LockScreen();
    if (recLen == 0)
      recLen = options_.graphics ? kGraphicsRecordLength : static_cast<uint16_t>(columns_);
  }
  ReplyOpen(msg, recLen, st);
}

void Screen::Close(MessageLink& msg, bool reply) {
  if (reply) msg.SkipData();
  if (!open_) {
    if (reply) msg.ReplyStatus(status::kNotOpen);
    return;
  }
  open_ = false;
  Release();
  if (reply) msg.ReplyOk();
}

void Screen::CloseAll() {
  // Without this return, closing a screen that was never opened would reach Release and unlock a
  // console it had not locked.
  if (!open_) return;
  open_ = false;
  Release();
}

void Screen::TakeForTrace() {
  trace_ = true;
}

void Screen::ReleaseFromTrace() {
  // Must be cleared before Release, which otherwise returns early and leaves the console locked.
  trace_ = false;
  Release();
}

void Screen::Release() {
  if (open_ || trace_) return;
  context_.console.UnlockScreen();
  context_.window.EnableFontMenu(true);
}

void Screen::ClearConsole(MessageLink& msg, bool front) {
  msg.SkipData();
  WindowRole& window = context_.window;
  ConsoleRole& console = context_.console;
  console.ClrScr();
  if (front) window.UnHide();
  window.ShowConsole();
  msg.ReplyOk();
}

void Screen::LeaveGraphics() {
  ConsoleRole& console = context_.console;
  GraphicsRole* graphics = context_.graphics;
  // The graphics page may be absent, but the mode switch and the clearing below happen in either
  // case.
  if (graphics) {
    graphics->SetColor(crt::kBlack);
    graphics->SetFontColor(crt::kSilver);
    graphics->SetFontSize(console.ConsoleFont().size);
  }
  console.SetGraficMode(false);
  console.ClrScr();
}

// A full page waits for a key. The counter may pass the limit (a new line adds the rest of a
// row at once), so a page ends at the limit or beyond it.
void Screen::PageCheck(std::string& pending) {
  // Without the test for 0, a one-row console would stop for a key at every character.
  if (!options_.paging || pageLimit_ == 0 || pageCount_ < pageLimit_) return;
  ConsoleRole& console = context_.console;
  // pending is the caller's own string: the text is shown before the prompt and then emptied, so
  // the caller's final output does not repeat it.
  if (options_.noAutoLine) {
    ShowConsoleText(context_, pending, true);
    pending.clear();
  }
  console.GotoXY(1, rows_);
  console.write("Press any key...");
  console.ClrEOL();
  console.RdKey();
  console.GotoXY(1, rows_);
  console.ClrEOL();
  pageCount_ = 0;
}

void Screen::Write(MessageLink& msg) {
  ConsoleRole& console = context_.console;
  if (!open_) {
    msg.SkipData();
    msg.ReplyStatus(status::kNotOpen);
    return;
  }
  std::string line;
  // The console's mode decides, not the open's option, because a write can turn graphics on later
  // and text can turn it off again.
  if (console.GraficMode()) {
    line = ReceiveDisplayText(msg);
    const GraphicsOutcome g = RunGraphicsLine(line, context_.graphics, plot_);
    if (g.graphics) {
      msg.ReplyStatus(g.status);
      return;
    }
    LeaveGraphics();
    ShowConsoleText(context_, line, false);
    msg.ReplyOk();
    return;
  }
  // The line end is written before a record rather than after it, so the cursor stays behind the
  // last text; written_ spares the first write after an open.
  if (written_ && !options_.noAutoLine && console.WhereX() != 1) {
    // Charges the unused rest of the row to the page: after 10 characters the cursor is at column
    // 11, and 80 - 11 + 1 = 70 more cells make a full row of 80.
    pageCount_ += static_cast<uint32_t>(std::max(columns_ - console.WhereX() + 1, 0));
    console.WriteLn("");
    PageCheck(line);
  }
  written_ = true;
  const uint16_t dl = msg.Pab().DL;
  if (dl > 0) {
    const uint8_t first = msg.ReceiveTraced();
    ++pageCount_;
    if (first == kGraphicsSwitch) {
      // The rest of the record is dropped, but it still has to be taken from the bus before the
      // reply.
      for (uint16_t i = 1; i < dl; ++i)
        msg.ReceiveTraced();
      console.SetGraficMode(true);
      msg.ReplyOk();
      return;
    }
    line += MapDisplayByte(first);
    PageCheck(line);
    for (uint16_t i = 1; i < dl; ++i) {
      line += MapDisplayByte(msg.ReceiveTraced());
      ++pageCount_;
      PageCheck(line);
    }
  }
  ShowConsoleText(context_, line, false);
  msg.ReplyOk();
}

}  // namespace vexil
