// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_host.h"

#include "app/crt_widget.h"
#include "app/dialogs.h"
#include "app/job_printer.h"
#include "common/vexil/error.h"

#include <QAction>
#include <QDateTime>
#include <QLocale>
#include <QProcess>
#include <QTime>

namespace vexil::app {
namespace {

// Each method wraps its work in a closure for the main thread and hands it to bridge_. Call blocks
// until the closure has run and brings its result back, so those closures may capture arguments by
// reference; Post returns at once, so posted closures capture values. Console and drawing work
// goes to console_, everything about the window to window_. The trace file's stream and path are
// touched only inside such closures, while logOpen_ can be read without the bridge. Text arrives
// as single-byte strings and becomes QString here.
QString Latin1(const std::string& s) {
  // The length is passed along, so a zero byte inside s does not end the text.
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

WindowHost::WindowHost(CrtWidget& console, WindowRequests& window, MainThreadBridge& bridge)
    : console_(console), window_(window), bridge_(bridge) {}

// A trace file still open is closed by the destruction of log_, without a call over the bridge.
WindowHost::~WindowHost() = default;

char16_t WindowHost::RdKey() {
  return bridge_.Call([this] { return console_.Console().Readkey(); });
}

bool WindowHost::KeyPressed() {
  return bridge_.Call([this] { return console_.Console().KeyPressed(); });
}

// Only Yes counts as consent; whatever else Ask returns gives false.
bool WindowHost::ConfirmBox(const std::string& s) {
  return bridge_.Call([&] {
    return window_.Ask(Latin1(s), BoxKind::Confirmation, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  });
}

void WindowHost::write(const std::string& s) {
  bridge_.Call([&] { console_.Console().WriteAnsi(s); });
}

void WindowHost::WriteLn(const std::string& s) {
  bridge_.Call([&] { console_.Console().WriteAnsiln(s); });
}

void WindowHost::GotoXY(int x, int y) {
  bridge_.Call([&] { console_.Console().GoToXY(x, y); });
}

void WindowHost::ClrEOL() {
  bridge_.Call([this] { console_.Console().ClrEol(); });
}

void WindowHost::ClrScr() {
  bridge_.Call([this] { console_.Console().ClrScr(); });
}

// The family and size come from the caller, but bold and italic are kept from the font the widget
// shows now. Both are read before SetFont replaces that font, since current is only a reference.
void WindowHost::SetFont(const CrtFont& font) {
  bridge_.Call([&] {
    CrtFont f = font;
    const QFont& current = console_.CurrentQFont();
    console_.SetFont(f, current.bold(), current.italic());
  });
}

void WindowHost::BAVLed(bool on) {
  bridge_.Call([&] { window_.SetBusLed(on); });
}

// Two separate round trips: both colours are set on return, but other main thread work may run
// between them.
void WindowHost::ResetColors() {
  bridge_.Call([this] { console_.Console().TextBackGround(crt::kBlack); });
  bridge_.Call([this] { console_.Console().TextColor(crt::kSilver); });
}

void WindowHost::WriteStatusBar(const std::string& s, bool cleanup) {
  bridge_.Call([&] { window_.WriteStatusBar(Latin1(s), cleanup); });
}

void WindowHost::UnHide() {
  bridge_.Call([this] { window_.RestoreFromTray(); });
}

// The job is built and queued on the calling thread; only the printing goes to the main thread.
// The result is false in every case and says nothing about how the job fared.
bool WindowHost::Print(const TIOStrings& p) {
  HandheldPrintJob job;
  // The job's name: the device that printed it and when.
  job.title = "Vexil2 device 14, " + QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
  for (const std::string& line : p.Lines())
    job.lines << Latin1(line);
  // Handed over, never waited for: the queue reports "Printing complete" when it is done. At
  // the window's close the window prints what is queued itself.
  window_.PrintJobs().Add(std::move(job));
  // Posted after Add, so that the job is already in the queue when PrintWaiting looks.
  bridge_.Post([this] { window_.PrintJobs().PrintWaiting(); });
  return false;
}

void WindowHost::Clear() {
  bridge_.Call([this] { console_.Clear(); });
}

void WindowHost::Pixel(int x, int y, CrtColor c) {
  bridge_.Call([&] { console_.Pixel(x, y, c); });
}

void WindowHost::MoveTo(int x, int y) {
  bridge_.Call([&] { console_.MoveTo(x, y); });
}

void WindowHost::LineTo(int x, int y) {
  bridge_.Call([&] { console_.LineTo(x, y); });
}

void WindowHost::Rect(int left, int top, int right, int bottom, int filled) {
  bridge_.Call([&] { console_.DrawRect(left, top, right, bottom, filled); });
}

void WindowHost::Ellipse(int left, int top, int right, int bottom, int filled) {
  bridge_.Call([&] { console_.DrawEllipse(left, top, right, bottom, filled); });
}

void WindowHost::Text(int x, int y, const std::string& s) {
  bridge_.Call([&] { console_.TextOut(x, y, Latin1(s)); });
}

void WindowHost::DrawPlot(const PlotPicture& picture) {
  bridge_.Call([&] { console_.DrawPlot(picture); });
}
// The page size is the widget's own, while PixelWidth and PixelHeight ask the console.
int WindowHost::PageWidth() {
  return bridge_.Call([this] { return console_.width(); });
}
int WindowHost::PageHeight() {
  return bridge_.Call([this] { return console_.height(); });
}

// ---- console state ----
// The console and its widget belong to the main thread, which paints from them: reads wait for
// it, settings are posted and take effect with the next drawing call, which the bridge orders
// after them.

int WindowHost::ScreenSizeX() {
  return bridge_.Call([this] { return console_.Console().ScreenSizeX(); });
}
int WindowHost::ScreenSizeY() {
  return bridge_.Call([this] { return console_.Console().ScreenSizeY(); });
}
int WindowHost::PixelWidth() {
  return bridge_.Call([this] { return console_.Console().Width(); });
}
int WindowHost::PixelHeight() {
  return bridge_.Call([this] { return console_.Console().Height(); });
}
int WindowHost::WhereX() {
  return bridge_.Call([this] { return console_.Console().WhereX(); });
}
bool WindowHost::GraficMode() {
  return bridge_.Call([this] { return console_.Console().GraficMode(); });
}
void WindowHost::SetGraficMode(bool on) {
  bridge_.Post([this, on] {
    // The console's mode changes first, so that the repaint finds it already set.
    console_.Console().SetGraficMode(on);
    console_.SetGraficMode(on);  // repaints
  });
}
void WindowHost::LockScreen() {
  bridge_.Post([this] { console_.Console().LockScreen(); });
}
// Unlocking goes through the widget, although LockScreen acts on the console directly.
void WindowHost::UnlockScreen() {
  bridge_.Post([this] { console_.UnlockScreen(); });
}
void WindowHost::SetColor(CrtColor color) {
  bridge_.Post([this, color] { console_.SetColor(color); });
}
void WindowHost::SetFontColor(CrtColor color) {
  bridge_.Post([this, color] { console_.SetFontColor(color); });
}
void WindowHost::SetPenColor(CrtColor color) {
  bridge_.Post([this, color] { console_.SetPenColor(color); });
}
void WindowHost::SetPenWidth(int width) {
  bridge_.Post([this, width] { console_.SetPenWidth(width); });
}
void WindowHost::SetFontSize(int size) {
  bridge_.Post([this, size] { console_.SetFontSize(size); });
}

// ---- window ----

CrtFont WindowHost::ConsoleFont() {
  return bridge_.Call([this] { return window_.UserConsoleFont(); });
}

void WindowHost::EnableFontMenu(bool on) {
  bridge_.Call([&] { window_.EnableFontMenu(on); });
}

void WindowHost::StartCommandShell() {
  bridge_.Call([this] {
    // Already on the main thread here, so window_ is called directly. The message is written with
    // cleanup on and so goes away by itself.
    if (!window_.StartCommandShell())
      window_.WriteStatusBar(
          "No terminal program found: install one that provides "
          "x-terminal-emulator, or name yours in TERMINAL",
          true);
  });
}

// Needs neither window nor console, so it runs on the calling thread without the bridge.
std::string WindowHost::LongTimeText(std::chrono::milliseconds elapsed) {
  // A measured time is no time of day: the format's time zone is left out.
  QString format = QLocale().timeFormat(QLocale::LongFormat);
  // Taking out the zone letter can leave a double or trailing blank: "h:mm:ss AP t" becomes
  // "h:mm:ss AP " and is trimmed below.
  format.remove(QLatin1Char('t')).replace("  ", " ");
  // Whole days are dropped: 90061000 ms (25:01:01) leaves 3661000 ms, shown as 1:01:01. The
  // remainder also fits an int.
  const QTime t = QTime(0, 0).addMSecs(static_cast<int>(elapsed.count() % 86400000));
  QString text = QLocale().toString(t, format.trimmed());
  // The console's text is single-byte: no narrow or fixed blanks.
  text.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
  return text.toLatin1().toStdString();
}

// ---- bus trace ----

bool WindowHost::OpenLog(const std::string& path) {
  return bridge_.Call([&] {
    // CloseLog makes its own Call from inside this one, which relies on the bridge running a
    // closure directly when already on the main thread. The old log is gone even if the new file
    // cannot be created.
    CloseLog();
    // Binary mode, because AddLog writes its own "\r\n".
    auto file = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!*file) return false;
    log_ = std::move(file);
    logPath_ = path;
    // Set last, so that a reader who sees true finds the stream and path in place.
    logOpen_ = true;
    return true;
  });
}

void WindowHost::AddLog(const std::string& line) {
  bridge_.Call([&] {
    // The log may have been closed since the caller read LogOpen; the line is then dropped
    // silently.
    if (!log_) return;
    *log_ << line << "\r\n" << std::flush;
    // The stream keeps its error state, so later lines throw too until the log is closed or
    // reopened.
    if (!*log_) throw Error("Cannot write " + logPath_);
  });
}

void WindowHost::CloseLog() {
  bridge_.Call([this] {
    // The flag falls before the stream goes. Without an open log all three steps change nothing.
    logOpen_ = false;
    log_.reset();
    logPath_.clear();
  });
}

// Waits, so the save has run before the caller goes on; the reload below is only queued.
void WindowHost::SaveActivePage() {
  bridge_.Call([this] { window_.SaveActivePage(); });
}

void WindowHost::ReloadActivePage() {
  bridge_.Post([this] { window_.ReloadActivePage(); });
}

void WindowHost::ShowConsole() {
  bridge_.Post([this] { window_.ShowConsole(); });
}

void WindowHost::ReportConversionError(const ErrorRec& rec) {
  bridge_.Call([&] { window_.ReportConversionError(rec); });
}

std::string WindowHost::ActivePageFileName() {
  // Converted to UTF-8, unlike the Latin-1 text elsewhere in this class.
  return bridge_.Call([this] { return window_.ActivePageFileName().toStdString(); });
}

}  // namespace vexil::app
