#include "server/headless_host.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "common/vexil/error.h"

namespace vexil {

HeadlessHost::HeadlessHost(std::ostream& console, std::ostream& status, HeadlessHostOptions options)
    : console_(console),
      status_(status),
      options_(options),
      model_(std::make_unique<TCrtConsole>()) {
  model_->SetScreenSize(options_.columns, options_.rows);
  // The model must never wait for keys itself: keys are this host's business.
  model_->SetWaitHook([](CrtWaitMode) { return CrtWaitResult::Continue; });
}

HeadlessHost::~HeadlessHost() = default;

char16_t HeadlessHost::RdKey() {
  if (!options_.stdinKeys) return u'\r';
  const int c = std::getchar();
  if (c == EOF || c == '\n') return u'\r';
  return static_cast<char16_t>(static_cast<unsigned char>(c));
}

bool HeadlessHost::KeyPressed() {
  if (!options_.stdinKeys) return false;
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;
}

void HeadlessHost::write(const std::string& s) {
  console_ << s << std::flush;
  model_->WriteAnsi(s);
}

void HeadlessHost::WriteLn(const std::string& s) {
  console_ << s << '\n' << std::flush;
  model_->WriteAnsiln(s);
}

void HeadlessHost::GotoXY(int x, int y) {
  // A terminal understands the same cursor sequence the console model does.
  console_ << "\x1b[" << y << ';' << x << 'H' << std::flush;
  model_->GoToXY(x, y);
}

void HeadlessHost::ClrEOL() {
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
  return model_->Width();
}
int HeadlessHost::PixelHeight() {
  return model_->Height();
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
  status_ << "confirm: " << s << (options_.confirm ? " -> yes" : " -> no") << '\n' << std::flush;
  return options_.confirm;
}

void HeadlessHost::WriteStatusBar(const std::string& s, bool cleanup) {
  statusClears_ = cleanup;
  status_ << "status: " << s << '\n' << std::flush;
}

bool HeadlessHost::Print(const TIOStrings& p) {
  for (const auto& line : p.Lines())
    console_ << "print: " << line << '\n';
  console_ << std::flush;
  return true;
}

void HeadlessHost::StartCommandShell() {
  status_ << "status: no command shell on the command line\n" << std::flush;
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
  status_ << "error: " << rec.fn;
  if (rec.row > 0) status_ << ':' << rec.row << ':' << rec.col + 1;
  status_ << ": " << rec.msg << '\n' << std::flush;
}

}  // namespace vexil
