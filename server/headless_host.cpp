// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/headless_host.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

#include "common/vexil/error.h"

namespace vexil {
namespace {

// The console's text is single-byte; a terminal or a text file today expects UTF-8.
std::string Utf8(const std::string& latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (char c : latin1) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;)
    words.push_back(w);
  return words;
}

// A print job's name: the device that printed it and when.
std::string JobTitle() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[64];
  std::strftime(buf, sizeof buf, "Vexil2 device 14, %Y-%m-%d %H:%M:%S", &local);
  return buf;
}

bool Executable(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return Executable(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::filesystem::path p = std::filesystem::path(dir.empty() ? "." : dir) / name;
    if (Executable(p)) return p.string();
  }
  return {};
}

PrintDestination ParsePrintDestination(const std::string& text) {
  PrintDestination d;
  const std::vector<std::string> words = Words(text);
  if (!words.empty() && !FindProgram(words[0]).empty()) {
    d.command = words;
  } else {
    d.file = text;
  }
  return d;
}

PrintDestination DefaultPrintDestination(const std::filesystem::path& folder) {
  PrintDestination d;
  if (!FindProgram("lp").empty()) {
    d.command = {"lp"};
  } else {
    d.folder = folder;
  }
  return d;
}

HeadlessHost::HeadlessHost(std::ostream& console, std::ostream& status, HeadlessHostOptions options)
    : console_(console),
      status_(status),
      options_(options),
      model_(std::make_unique<TCrtConsole>()) {
  model_->SetScreenSize(options_.columns, options_.rows);
  // The model must never wait for keys itself: keys are this host's business.
  model_->SetWaitHook([](CrtWaitMode) { return CrtWaitResult::Continue; });
  if (options_.printer)
    queue_ = std::make_unique<PrintQueue>(
        *options_.printer, options_.printLimit,
        [this](const std::string& text) { WriteStatusBar(text, true); });
}

HeadlessHost::~HeadlessHost() {
  queue_.reset();  // its last reports still reach the streams
}

void HeadlessHost::FinishPrinting(std::chrono::milliseconds grace) {
  if (queue_) queue_->Finish(grace);
}

char16_t HeadlessHost::RdKey() {
  if (!options_.stdinKeys) return u'\r';
  // Polled, so that a stop does not wait for a key nobody presses.
  while (!released_) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (::poll(&fd, 1, 20) <= 0) continue;
    unsigned char c = 0;
    if (::read(STDIN_FILENO, &c, 1) != 1 || c == '\n') return u'\r';
    return static_cast<char16_t>(c);
  }
  return u'\r';
}

bool HeadlessHost::KeyPressed() {
  if (!options_.stdinKeys) return false;
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;
}

void HeadlessHost::write(const std::string& s) {
  std::lock_guard lock(streams_);
  console_ << Utf8(s) << std::flush;
  model_->WriteAnsi(s);
}

void HeadlessHost::WriteLn(const std::string& s) {
  std::lock_guard lock(streams_);
  console_ << Utf8(s) << '\n' << std::flush;
  model_->WriteAnsiln(s);
}

void HeadlessHost::GotoXY(int x, int y) {
  // A terminal understands the same cursor sequence the console model does.
  std::lock_guard lock(streams_);
  console_ << "\x1b[" << y << ';' << x << 'H' << std::flush;
  model_->GoToXY(x, y);
}

void HeadlessHost::ClrEOL() {
  std::lock_guard lock(streams_);
  console_ << "\x1b[K" << std::flush;
  model_->ClrEol();
}

void HeadlessHost::ClrScr() {
  // Output that goes to a file or a pipe keeps everything written; only the model is cleared.
  model_->ClrScr();
}

void HeadlessHost::SetFont(const CrtFont& font) {
  font_ = font;
}

void HeadlessHost::ResetColors() {
  model_->TextBackGround(crt::kBlack);
  model_->TextColor(crt::kSilver);
}

int HeadlessHost::ScreenSizeX() {
  return model_->ScreenSizeX();
}
int HeadlessHost::ScreenSizeY() {
  return model_->ScreenSizeY();
}
int HeadlessHost::PixelWidth() {
  return options_.pixelWidth > 0 ? options_.pixelWidth : model_->ScreenSizeX() * 8;
}
int HeadlessHost::PixelHeight() {
  return options_.pixelHeight > 0 ? options_.pixelHeight : model_->ScreenSizeY() * 16;
}
int HeadlessHost::WhereX() {
  return model_->WhereX();
}
bool HeadlessHost::GraficMode() {
  return model_->GraficMode();
}
void HeadlessHost::SetGraficMode(bool on) {
  model_->SetGraficMode(on);
}
void HeadlessHost::LockScreen() {
  model_->LockScreen();
}
void HeadlessHost::UnlockScreen() {
  model_->UnlockScreen();
}

bool HeadlessHost::ConfirmBox(const std::string& s) {
  std::lock_guard lock(streams_);
  status_ << "confirm: " << s << (options_.confirm ? " -> yes" : " -> no") << '\n' << std::flush;
  return options_.confirm;
}

void HeadlessHost::WriteStatusBar(const std::string& s, bool cleanup) {
  statusClears_ = cleanup;
  std::lock_guard lock(streams_);
  status_ << "status: " << s << '\n' << std::flush;
}

bool HeadlessHost::Print(const TIOStrings& p) {
  if (!queue_) {
    std::lock_guard lock(streams_);
    for (const auto& line : p.Lines())
      console_ << "print: " << line << '\n';
    console_ << std::flush;
    return true;
  }
  PrintJob job{JobTitle(), {}};
  for (const auto& line : p.Lines())
    job.text += Utf8(line) + '\n';
  queue_->Submit(std::move(job));
  return false;
}

void HeadlessHost::StartCommandShell() {
  std::lock_guard lock(streams_);
  status_ << "status: no command shell on the command line\n" << std::flush;
}

std::string HeadlessHost::LongTimeText(std::chrono::milliseconds elapsed) {
  const long long s = elapsed.count() / 1000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", s / 3600 % 24, s / 60 % 60, s % 60);
  return buf;
}

bool HeadlessHost::OpenLog(const std::string& path) {
  CloseLog();
  try {
    log_ = std::make_unique<TLogfile>(path, options_.delayFactor);
  } catch (const Error&) {
    return false;
  }
  return true;
}

void HeadlessHost::AddLog(const std::string& line) {
  if (log_) log_->Add(line);
}

void HeadlessHost::CloseLog() {
  log_.reset();
}

void HeadlessHost::ReportConversionError(const ErrorRec& rec) {
  std::lock_guard lock(streams_);
  status_ << "error: " << rec.fn;
  if (rec.row > 0) status_ << ':' << rec.row << ':' << rec.col + 1;
  status_ << ": " << rec.msg << '\n' << std::flush;
}

}  // namespace vexil
