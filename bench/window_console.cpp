// SPDX-License-Identifier: GPL-3.0-or-later
// The processor time of 1 MB of screen output through the window against the same script served
// headless: each pass is a fresh process, the window (this program run again with --child, the
// desktop program's window serving the simulated Slotbus) or `vexil sim`, and its user and system
// time is what it cost. Both run the bus in virtual time. Rounds alternate the two; the ratio is
// headless / window. Run under a display (Xvfb); without one the window paints offscreen.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/led.h"
#include "app/main_window.h"
#include "app/settings_store.h"
#include "bench/ratios.h"
#include "link/sim_bus.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace vexil::app;

constexpr size_t kOutputBytes = 1u << 20;

// Opens the screen, writes lines of mixed length in exchanges of up to 202 bytes, closes it.
size_t WriteScript(const fs::path& file) {
  std::ofstream out(file);
  out << "45 0 1 0 256 : 00 00 80 \"\"\n";
  size_t bytes = 0, exchanges = 2;
  for (int n = 0; bytes < kOutputBytes; ++n, ++exchanges) {
    const size_t length = 20 + static_cast<size_t>((n * 37) % 181);
    std::string text;
    while (text.size() < length)
      text += "LINE " + std::to_string(n) + " RESULT=" + std::to_string(n * 3.25) + " ";
    text.resize(length);
    out << "45 4 1 0 256 : \"" << text << "\" 0D 0A\n";
    bytes += length + 2;
  }
  out << "45 1 1 0 0\n";
  return exchanges;
}

int Child(int argc, char** argv) {
  QApplication app(argc, argv);
  const fs::path dir = argv[2];
  const size_t exchanges = std::strtoul(argv[3], nullptr, 10);
  FormSetup setup;
  setup.settingsFile = QString::fromStdString((dir / "Vexil2.ini").string());
  {
    SettingsStore store(setup.settingsFile);
    store.WriteBool("Options", "AutoUpdate", false);
    store.WriteString("Options", "UpdateURL", "https://127.0.0.1:9/rel/");
    store.Sync();
  }
  setup.logPath = (dir / "Vexil2.log").string();
  setup.libraryFolder = dir / "no-library";
  setup.bus = MakeBusSession("sim:" + (dir / "run.sim").string(), false, dir);
  TVexil2Form form(std::move(setup));
  form.show();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    const vexil::SimBus* sim = form.BusControl().Bus().Simulator();
    if (sim && sim->Outcomes().size() >= exchanges && !form.Led().Checked()) std::_Exit(0);
  });
  poll.start(5);
  return QApplication::exec();
}

std::string self;

// Runs a program to its end; the processor seconds it used, or -1 when it failed.
double CpuOf(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return Child(argc, argv);
  self = fs::canonical("/proc/self/exe").string();
  const std::string vexil = (fs::path(self).parent_path() / "vexil").string();
  const fs::path dir = fs::temp_directory_path() / ("vexil-bench-crt-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const size_t exchanges = WriteScript(dir / "run.sim");
  const std::string script = (dir / "run.sim").string();

  std::vector<double> ratios, headless;
  for (int round = 0; round < 5; ++round) {
    auto window = [&] { return CpuOf({self, "--child", dir.string(), std::to_string(exchanges)}); };
    auto bare = [&] { return CpuOf({vexil, "sim", "--dir", dir.string(), script}); };
    double ours, peer;
    if (round % 2 == 0) {
      ours = window();
      peer = bare();
    } else {
      peer = bare();
      ours = window();
    }
    if (ours <= 0 || peer <= 0) {
      std::fprintf(stderr, "bench_window_console: a pass failed\n");
      return 1;
    }
    ratios.push_back(peer / ours);
    headless.push_back(peer);
  }
  fs::remove_all(dir);
  const vexil::bench::Spread r = vexil::bench::SpreadOf(ratios);
  const vexil::bench::Spread p = vexil::bench::SpreadOf(headless);
  vexil::bench::RatioTable table;
  table.Add(vexil::bench::RatioRow{"CPU of 1 MB to the screen: vexil sim / window", r.median,
                                   1 / 1.3, r.low, r.high,
                                   "vexil sim " + vexil::bench::DurationText(p.median) + " CPU"});
  table.Print();
  return 0;
}
