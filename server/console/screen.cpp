#include "server/console/screen.h"

#include <algorithm>
#include <cctype>

#include "common/vexil/error.h"
#include "server/console/graphics_commands.h"
#include "server/disk/disk_commands.h"

namespace vexil {
namespace {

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

void ShowConsoleText(Host& host, const std::string& text, bool lineEnd) {
  try {
    if (lineEnd) {
      host.WriteLn(text);
    } else {
      host.write(text);
    }
  } catch (const Error& e) {
    host.WriteStatusBar(e.what(), true);
  }
}

std::string ReceiveDisplayText(MessageLink& msg) {
  std::string s;
  const uint16_t dl = msg.Pab().DL;
  s.reserve(dl);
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
  Host& host = context_.host;
  columns_ = host.ScreenSizeX();
  rows_ = host.ScreenSizeY();
  msg.GetOpenInfo();
  const TInfo info = msg.Info();
  uint16_t recLen = info.RecLen;
  // The QX-80 opens the screen again over an open one.
  const uint8_t st = OutputOpenStatus(info, open_ && context_.options.model != Model::QX80);
  if (st == status::kOk) {
    pageCount_ = 0;
    pageLimit_ = static_cast<uint32_t>(std::max(columns_ * (rows_ - 1), 0));
    open_ = true;
    host.EnableFontMenu(false);
    host.SetFont(host.ConsoleFont());
    written_ = false;
    host.ResetColors();
    options_ = ParseScreenOptions(info.s);
    host.SetGraficMode(options_.graphics);
    if (options_.fontSize > 0) {
      CrtFont font = host.ConsoleFont();
      font.size = options_.fontSize;
      host.SetFont(font);
    }
    if (options_.graphics) {
      host.SetColor(crt::kBlack);
      host.SetFontColor(crt::kSilver);
      host.SetPenColor(crt::kSilver);
      host.Clear();
    }
    if (!options_.keep) {
      host.UnHide();
      host.ShowConsole();
      host.ClrScr();
    }
    host.LockScreen();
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
  if (!open_) return;
  open_ = false;
  Release();
}

void Screen::TakeForTrace() {
  trace_ = true;
}

void Screen::ReleaseFromTrace() {
  trace_ = false;
  Release();
}

void Screen::Release() {
  if (open_ || trace_) return;
  context_.host.UnlockScreen();
  context_.host.EnableFontMenu(true);
}

void Screen::ClearConsole(MessageLink& msg, bool front) {
  msg.SkipData();
  Host& host = context_.host;
  host.ClrScr();
  if (front) host.UnHide();
  host.ShowConsole();
  msg.ReplyOk();
}

void Screen::LeaveGraphics() {
  Host& host = context_.host;
  host.SetColor(crt::kBlack);
  host.SetFontColor(crt::kSilver);
  host.SetFontSize(host.ConsoleFont().size);
  host.SetGraficMode(false);
  host.ClrScr();
}

// A full page waits for a key. The counter may pass the limit (a new line adds the rest of a
// row at once), so a page ends at the limit or beyond it.
void Screen::PageCheck(std::string& pending) {
  if (!options_.paging || pageLimit_ == 0 || pageCount_ < pageLimit_) return;
  Host& host = context_.host;
  if (options_.noAutoLine) {
    ShowConsoleText(host, pending, true);
    pending.clear();
  }
  host.GotoXY(1, rows_);
  host.write("Press any key...");
  host.ClrEOL();
  host.RdKey();
  host.GotoXY(1, rows_);
  host.ClrEOL();
  pageCount_ = 0;
}

void Screen::Write(MessageLink& msg) {
  Host& host = context_.host;
  if (!open_) {
    msg.SkipData();
    msg.ReplyStatus(status::kNotOpen);
    return;
  }
  std::string line;
  if (host.GraficMode()) {
    line = ReceiveDisplayText(msg);
    const GraphicsOutcome g = RunGraphicsLine(line, host);
    if (g.graphics) {
      msg.ReplyStatus(g.status);
      return;
    }
    LeaveGraphics();
    ShowConsoleText(host, line, false);
    msg.ReplyOk();
    return;
  }
  if (written_ && !options_.noAutoLine && host.WhereX() != 1) {
    pageCount_ += static_cast<uint32_t>(std::max(columns_ - host.WhereX() + 1, 0));
    host.WriteLn("");
    PageCheck(line);
  }
  written_ = true;
  const uint16_t dl = msg.Pab().DL;
  if (dl > 0) {
    const uint8_t first = msg.ReceiveTraced();
    ++pageCount_;
    if (first == kGraphicsSwitch) {
      for (uint16_t i = 1; i < dl; ++i)
        msg.ReceiveTraced();
      host.SetGraficMode(true);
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
  ShowConsoleText(host, line, false);
  msg.ReplyOk();
}

}  // namespace vexil
