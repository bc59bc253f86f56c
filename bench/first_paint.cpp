// SPDX-License-Identifier: GPL-3.0-or-later
// Time to the first paint of the desktop program's window with a (simulated) Linkbox and without
// one, against a bare Qt window in the same run: each pass is a fresh process (this program run
// again with --child) that ends at the window's first paint. The window looks for the Linkbox
// after that paint; the passes "detect first" show the order the other way round. Run under a
// display (Xvfb); without one the passes paint offscreen. Goal: under 100 ms both.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "bench/child_process.h"
#include "bench/exit_at_first_paint.h"
#include "server/file_names.h"
#include "server/shipped_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int Child(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::string kind = argv[2];
  vexil::bench::ExitAtFirstPaint watch;
  if (kind == "bare") {
    QMainWindow w;
    w.resize(740, 590);
    w.statusBar()->installEventFilter(&watch);
    w.show();
    return QApplication::exec();
  }
  // kind: "linkbox" or "none", then "after" or "first"; argv[4]: the folder for the settings.
  const fs::path dir = argv[4];
  vexil::app::FormSetup setup;
  setup.settingsFile = QString::fromStdString((dir / "Vexil2.ini").string());
  setup.logPath = (dir / "Vexil2.log").string();
  setup.libraryFolder = dir / "no-library";
  const fs::path demo = vexil::ShippedExample("demo.sim", vexil::ProgramFolder());
  const std::string spec =
      kind == "linkbox" ? "sim:" + demo.string() : std::string("sim,linkbox=none,ports=378");
  setup.bus = vexil::app::MakeBusSession(spec, true, dir);
  setup.detectAfterFirstPaint = std::strcmp(argv[3], "after") == 0;
  vexil::app::TVexil2Form form(std::move(setup));
  form.statusBar()->installEventFilter(&watch);
  form.show();
  return QApplication::exec();
}

std::string self;

double RunChild(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  vexil::bench::RunSelfAsChild(self, args, "bench_first_paint");
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return Child(argc, argv);
  self = fs::canonical("/proc/self/exe").string();
  const fs::path dir =
      fs::temp_directory_path() / ("vexil-bench-paint-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const char* runs = std::getenv("VEXIL_BENCH_RUNS");
  const int n = runs ? std::max(std::atoi(runs), 1) : 15;
  struct Pass {
    const char* label;
    std::vector<std::string> args;
    std::vector<double> ms;
  } passes[] = {
      {"bare Qt window", {"bare"}, {}},
      {"window, simulated Linkbox", {"linkbox", "after", dir.string()}, {}},
      {"window, no Linkbox", {"none", "after", dir.string()}, {}},
      {"window, simulated Linkbox, detect first", {"linkbox", "first", dir.string()}, {}},
      {"window, no Linkbox, detect first", {"none", "first", dir.string()}, {}},
  };
  // In alternation, so that the machine's load falls on every pass alike.
  for (int i = 0; i < n; ++i)
    for (Pass& p : passes)
      p.ms.push_back(RunChild(p.args));
  std::printf("%-42s %10s %10s\n", "first paint (ms, fresh process)", "median", "min");
  for (Pass& p : passes) {
    std::sort(p.ms.begin(), p.ms.end());
    std::printf("%-42s %10.1f %10.1f\n", p.label, p.ms[p.ms.size() / 2], p.ms.front());
  }
  std::printf("goal: the window under 100 ms with a Linkbox and without\n");
  fs::remove_all(dir);
  return 0;
}
