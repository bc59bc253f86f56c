#include "server/headless_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

extern char** environ;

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

bool Executable(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

std::string JobFileName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[40];
  std::strftime(buf, sizeof buf, "PRINT-%Y%m%d-%H%M%S.txt", &local);
  return buf;
}

// Runs argv with text on its standard input; an empty string when it ran and exited with 0,
// otherwise what went wrong.
std::string RunPrintCommand(const std::vector<std::string>& argv, const std::string& text) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::strerror(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  // What the command prints about the job would mix with the handheld's screen.
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    return "cannot start " + argv[0] + ": " + std::strerror(rc);
  }
  // A command that stops reading must not end this process.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  bool written = true;
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ::close(fds[1]);
  ::sigaction(SIGPIPE, &old, nullptr);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return argv[0] + " exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return argv[0] + " was ended by signal " + std::to_string(WTERMSIG(status));
  if (!written) return argv[0] + " did not take the whole job";
  return {};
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
}

HeadlessHost::~HeadlessHost() = default;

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
  console_ << Utf8(s) << std::flush;
  model_->WriteAnsi(s);
}

void HeadlessHost::WriteLn(const std::string& s) {
  console_ << Utf8(s) << '\n' << std::flush;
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
  status_ << "confirm: " << s << (options_.confirm ? " -> yes" : " -> no") << '\n' << std::flush;
  return options_.confirm;
}

void HeadlessHost::WriteStatusBar(const std::string& s, bool cleanup) {
  statusClears_ = cleanup;
  status_ << "status: " << s << '\n' << std::flush;
}

bool HeadlessHost::Print(const TIOStrings& p) {
  if (!options_.printer) {
    for (const auto& line : p.Lines())
      console_ << "print: " << line << '\n';
    console_ << std::flush;
    return true;
  }
  std::string text;
  for (const auto& line : p.Lines())
    text += Utf8(line) + '\n';
  return PrintTo(*options_.printer, text);
}

bool HeadlessHost::PrintTo(const PrintDestination& d, const std::string& text) {
  if (!d.command.empty()) {
    const std::string failure = RunPrintCommand(d.command, text);
    if (failure.empty()) return true;
    WriteStatusBar("Printing failed: " + failure, true);
    return false;
  }
  const std::filesystem::path file = d.file.empty() ? d.folder / JobFileName() : d.file;
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << text << std::flush;
  if (out) {
    WriteStatusBar("Printed to " + file.string(), true);
    return true;
  }
  WriteStatusBar("Printing failed: cannot write " + file.string(), true);
  return false;
}

void HeadlessHost::StartCommandShell() {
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
  status_ << "error: " << rec.fn;
  if (rec.row > 0) status_ << ':' << rec.row << ':' << rec.col + 1;
  status_ << ": " << rec.msg << '\n' << std::flush;
}

}  // namespace vexil
