// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/print_queue.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

extern char** environ;

namespace vexil {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a running command is looked at: a stop waits no longer than this for it.
constexpr milliseconds kTick{20};
// What a command ended by SIGTERM gets to tidy up before SIGKILL.
constexpr milliseconds kTermGrace{200};

std::string JobFileName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[40];
  std::strftime(buf, sizeof buf, "PRINT-%Y%m%d-%H%M%S.txt", &local);
  return buf;
}

std::string Seconds(milliseconds limit) {
  char buf[32];
  if (limit.count() % 1000 == 0)
    std::snprintf(buf, sizeof buf, "%lld s", static_cast<long long>(limit.count() / 1000));
  else
    std::snprintf(buf, sizeof buf, "%.1f s", static_cast<double>(limit.count()) / 1000.0);
  return buf;
}

std::string ExitText(const std::string& name, int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return name + " exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return name + " was ended by signal " + std::to_string(WTERMSIG(status));
  return {};
}

// Ends the process group of pid: SIGTERM, then SIGKILL to whatever is left of it.
void EndGroup(pid_t pid) {
  ::kill(-pid, SIGTERM);
  int status = 0;
  for (auto until = Clock::now() + kTermGrace; Clock::now() < until;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    std::this_thread::sleep_for(milliseconds(5));
  }
  ::kill(-pid, SIGKILL);  // also what the command left running in its group
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::vector<std::string> PrintCommandFor(const std::vector<std::string>& command,
                                         const std::string& title) {
  std::vector<std::string> argv = command;
  if (argv.empty() || title.empty()) return argv;
  if (std::filesystem::path(argv[0]).filename() != "lp") return argv;
  const bool named = std::any_of(argv.begin() + 1, argv.end(), [](const std::string& a) {
    return a == "-t" || (a.rfind("-t", 0) == 0 && a.size() > 2);
  });
  if (!named) argv.insert(argv.begin() + 1, {"-t", title});
  return argv;
}

PrintQueue::PrintQueue(PrintDestination destination, milliseconds limit, Report report)
    : destination_(std::move(destination)),
      limit_(limit),
      report_(std::move(report)),
      worker_([this] { Work(); }) {}

PrintQueue::~PrintQueue() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void PrintQueue::Submit(PrintJob job) {
  {
    std::lock_guard lock(mutex_);
    if (closing_) return;
    jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
}

bool PrintQueue::Idle() const {
  std::lock_guard lock(mutex_);
  return jobs_.empty() && !busy_;
}

void PrintQueue::Finish(milliseconds grace) {
  std::unique_lock lock(mutex_);
  closing_ = true;
  changed_.notify_all();
  changed_.wait_for(lock, grace, [this] { return jobs_.empty() && !busy_; });
  const size_t dropped = jobs_.size();
  jobs_.clear();
  abort_ = true;
  changed_.notify_all();
  lock.unlock();
  if (worker_.joinable()) worker_.join();
  for (size_t i = 0; i < dropped; ++i)
    report_("Printing failed: a print job was dropped as the program ended");
}

void PrintQueue::Work() {
  // A command that stops reading must fail its write, not end this process: the signal stays
  // pending on this thread, which never takes it.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !jobs_.empty() || closing_ || abort_; });
    if (jobs_.empty() || abort_) return;
    const PrintJob job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    const std::string outcome = Print(job);
    report_(outcome);
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

std::string PrintQueue::Print(const PrintJob& job) {
  if (!destination_.command.empty()) {
    const std::string failure =
        RunCommand(PrintCommandFor(destination_.command, job.title), job.text);
    return failure.empty() ? "Printing complete" : "Printing failed: " + failure;
  }
  const std::filesystem::path file =
      destination_.file.empty() ? destination_.folder / JobFileName() : destination_.file;
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << job.text << std::flush;
  if (out) return "Printed to " + file.string();
  return "Printing failed: cannot write " + file.string();
}

std::string PrintQueue::RunCommand(const std::vector<std::string>& argv, const std::string& text) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::strerror(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  // What the command prints about the job would mix with the handheld's screen.
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own: the terminal's Ctrl+C is this program's to act on, and ending the
  // group ends what the command started.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, pipe;
  sigemptyset(&none);
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &pipe);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    return "cannot start " + argv[0] + ": " + std::strerror(rc);
  }
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const auto deadline = Clock::now() + limit_;
  auto stopped = [this] {
    std::lock_guard lock(mutex_);
    return abort_;
  };
  size_t done = 0;
  int status = 0;
  std::string failure;
  for (;;) {
    if (fds[1] >= 0 && done == text.size()) {
      ::close(fds[1]);
      fds[1] = -1;
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    if (stopped()) {
      EndGroup(pid);
      failure = argv[0] + " was ended as the program ended";
      break;
    }
    if (Clock::now() >= deadline) {
      EndGroup(pid);
      failure = argv[0] + " ran longer than " + Seconds(limit_) + " and was ended";
      break;
    }
    if (fds[1] < 0) {
      std::this_thread::sleep_for(kTick);
      continue;
    }
    pollfd out{fds[1], POLLOUT, 0};
    if (::poll(&out, 1, static_cast<int>(kTick.count())) <= 0) continue;
    const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      ::close(fds[1]);  // it stopped reading; it still gets to end on its own
      fds[1] = -1;
    }
  }
  if (fds[1] >= 0) ::close(fds[1]);
  const bool written = done == text.size();
  // The SIGPIPE a write raised stays with this thread, taken here so that none piles up.
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, SIGPIPE);
  const timespec now{0, 0};
  while (sigtimedwait(&pending, nullptr, &now) == SIGPIPE) {
  }
  if (!failure.empty()) return failure;
  failure = ExitText(argv[0], status);
  if (failure.empty() && !written) failure = argv[0] + " did not take the whole job";
  return failure;
}

}  // namespace vexil
