// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

// Gives tests throwaway folders, whole-file reading and writing, folder snapshots to compare, hex
// text, a temporary file-size limit and a way to run a program and collect its output. TempDir and
// FileSizeLimit undo their effect in their destructors, so each holds for a scope. ReadText and
// WriteText throw when a file cannot be opened, while RunProgram reports a program that cannot
// start through its status. RunProgram copies the environment declared here and looks up bare
// program names through BinDir.
extern char** environ;

namespace vexil::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  for (int i = 0; i < 100; ++i) {
    auto candidate = fs::temp_directory_path() / ("vexil-test-" + std::to_string(rd()));
    // create_directory returns false when the folder already exists, so a name in use leads to
    // another try and a folder is never shared. Other errors throw.
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return {std::istreambuf_iterator<char>(in), {}};
}

Bytes ReadBytes(const fs::path& file) {
  std::string s = ReadText(file);
  return Bytes(s.begin(), s.end());
}

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + file.string());
  out << text;
}

void WriteBytes(const fs::path& file, const Bytes& bytes) {
  WriteText(file, std::string(bytes.begin(), bytes.end()));
}

FolderSnapshot Snapshot(const fs::path& dir) {
  FolderSnapshot out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string rel = fs::relative(e.path(), dir).string();
    // Anything but a regular file gets the same marker, so a folder shows up when it appears or
    // vanishes, not when its own attributes change.
    out[rel] = e.is_regular_file() ? ReadText(e.path()) : "<dir>";
  }
  return out;
}

// Names that are new or differ come first, then those that are gone, each followed by a space.
// From {a:1, b:2} to {a:1, c:3} gives "c b "; no change gives an empty string.
std::string ChangedNames(const FolderSnapshot& before, const FolderSnapshot& after) {
  std::string changed;
  for (const auto& [name, content] : after) {
    auto it = before.find(name);
    if (it == before.end() || it->second != content) changed += name + " ";
  }
  for (const auto& [name, content] : before) {
    if (!after.count(name)) changed += name + " ";
  }
  return changed;
}

Bytes HexBytes(const std::string& hex) {
  Bytes out;
  std::string digits;
  for (char c : hex) {
    // Other characters are skipped, so "0A 1f" gives the bytes 0A and 1F. The zero of a "0x"
    // prefix still counts as a digit.
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  }
  if (digits.size() % 2) throw std::invalid_argument("odd number of hex digits: " + hex);
  for (size_t i = 0; i < digits.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string Hex(const Bytes& bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) s += ' ';
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 15];
  }
  return s;
}

fs::path BinDir() {
  const char* dir = std::getenv("VEXIL_BIN_DIR");
  // A variable that is set but empty counts as unset.
  if (dir && *dir) return dir;
  // Test programs land beside the other executables.
  return fs::canonical("/proc/self/exe").parent_path();
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  rlimit lim{};
  ::getrlimit(RLIMIT_FSIZE, &lim);
  old_ = lim.rlim_cur;
  // Only the soft limit changes. The hard one stays, so the destructor can raise the soft limit
  // again without privileges. The limit holds for the whole process, not just this thread.
  lim.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &lim);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit lim{};
  ::getrlimit(RLIMIT_FSIZE, &lim);
  lim.rlim_cur = old_;
  ::setrlimit(RLIMIT_FSIZE, &lim);
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const fs::path& cwd, const std::string& input,
                     const std::vector<std::string>& env) {
  std::string exe =
      program.find('/') == std::string::npos ? (BinDir() / program).string() : program;
  int inPipe[2], outPipe[2], errPipe[2];
  // Close-on-exec keeps the spare pipe ends out of the child; the dup2 copies made below do not
  // carry the flag. A child holding the write end of its own input would never see that input end.
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  // Spawned, not forked: a test program with threads (Qt's, a sanitizer's) may not run code
  // between a fork and the exec.
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e)
    environment.emplace_back(*e);
  for (const auto& kv : env) {
    // "K=V" sets K; "K" alone takes it away.
    const size_t eq = kv.find('=');
    // The "=" is part of the key, so taking away "PATH" leaves a variable such as "PATH_X" alone.
    const std::string key = (eq == std::string::npos ? kv : kv.substr(0, eq)) + "=";
    std::erase_if(environment, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
    if (eq != std::string::npos) environment.push_back(kv);
  }
  // These pointers lead into the strings of environment, so that vector must be complete before
  // this point and stay unchanged until the spawn.
  std::vector<char*> envp;
  for (std::string& e : environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  argv.push_back(exe.data());
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  // The folder changes in the child before the program is executed, so a relative program path is
  // resolved from cwd.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
      close(fd);
    RunResult failed;
    // As a shell reports them: a folder it cannot enter, a program it cannot start.
    failed.status = !cwd.empty() && !fs::is_directory(cwd) ? 126 : 127;
    return failed;
  }
  // The child has its own copies of these ends. While the parent held the write ends, reading the
  // outputs would never reach their end.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  // A child that stops reading its input early must not end the test program; the write then fails
  // with EPIPE instead. This applies to the whole process and stays set after the return.
  signal(SIGPIPE, SIG_IGN);

  RunResult r;
  size_t written = 0;
  int inFd = inPipe[1];
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    // A blocking write of a large input could wait on a child that is itself waiting for its
    // output to be read.
    fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  bool outOpen = true, errOpen = true;
  char buf[65536];
  // Input and both outputs are served together, so no full pipe stalls the other side. The loop
  // ends when both outputs are closed, not when the child exits.
  while (outOpen || errOpen) {
    pollfd fds[3];
    int n = 0;
    int outIdx = -1, errIdx = -1, inIdx = -1;
    if (outOpen) fds[outIdx = n++] = {outPipe[0], POLLIN, 0};
    if (errOpen) fds[errIdx = n++] = {errPipe[0], POLLIN, 0};
    if (inFd >= 0) fds[inIdx = n++] = {inFd, POLLOUT, 0};
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) continue;
    if (inIdx >= 0 && fds[inIdx].revents) {
      ssize_t w = write(inFd, input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      // On an error, such as a child that closed its input, the rest of the input is dropped.
      if (w < 0 || written == input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
    for (auto [idx, fd, open, sink] : {std::tuple{outIdx, outPipe[0], &outOpen, &r.out},
                                       std::tuple{errIdx, errPipe[0], &errOpen, &r.err}}) {
      // Any event leads to a read, not just POLLIN: a hang-up without data makes read return 0,
      // which marks the output closed.
      if (idx < 0 || !fds[idx].revents) continue;
      ssize_t got = read(fd, buf, sizeof buf);
      if (got > 0) {
        sink->append(buf, static_cast<size_t>(got));
      } else {
        *open = false;
      }
    }
  }
  // A child may close its outputs with input still unsent. Closing the input before waitpid lets a
  // child that is still reading reach the end and exit.
  if (inFd >= 0) close(inFd);
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is reported as a shell does: signal 9 gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

}  // namespace vexil::test
