// SPDX-License-Identifier: GPL-3.0-or-later
// Time to the first paint of a window that opens sources, as a user waits for it: each pass is a
// fresh process (this program run again with --child) that builds the editor's tabs in a main
// window, opens its files, shows the window and ends at the active editor's first paint. Its
// peers: the same window with no file, and a bare Qt window. Run under a display (Xvfb); without
// one the passes paint offscreen.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/editor_tabs.h"
#include "app/tab_page.h"
#include "app/window_dialogs.h"
#include "bench/child_process.h"
#include "bench/exit_at_first_paint.h"
#include "bench/ratios.h"

extern char** environ;

namespace {

using namespace vexil::app;
namespace fs = std::filesystem;

// A BASIC source of about `bytes` bytes.
std::string Source(size_t bytes) {
  static const char* const body[6] = {
      " PRINT \"Result of step\";I;\" is \";USING \"###.##\";X(I)*1.5E-3",
      " IF A$=\"Y\" AND NOT EOF(1) THEN GOSUB 9000 ELSE X=SIN(PI/4)+ABS(Y-2.25)",
      " FOR I=1 TO 100 STEP 2 ! walk the table",
      " OPEN #1:\"DATA.DAT\",INTERNAL,UPDATE,RELATIVE 20",
      " DISPLAY AT(12) SIZE(5):SEG$(NAME$,1,LEN(NAME$)-1)",
      " CALL PLOT(X,Y):NEXT I:REM end of the inner loop",
  };
  std::string text;
  for (int n = 0; text.size() < bytes; ++n)
    text += std::to_string(100 + 10 * n) + body[n % 6] + "\r\n";
  return text;
}

int Child(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::string kind = argv[2];
  vexil::bench::ExitAtFirstPaint watch;
  if (kind == "bare") {
    QMainWindow w;
    w.resize(740, 590);
    w.installEventFilter(&watch);
    w.show();
    return QApplication::exec();
  }
  QMainWindow w;
  w.resize(740, 590);
  auto* panel = new QWidget(&w);
  auto* layout = new QVBoxLayout(panel);
  w.setCentralWidget(panel);
  AppSettings settings;
  QtDialogs dialogs(&w);
  EditorTabs tabs(*panel, settings, dialogs, [] { return false; });
  layout->addWidget(tabs.Widget());
  if (argc <= 3) {
    tabs.NewTab(QString());
  } else {
    for (int i = 3; i < argc; ++i)
      tabs.LoadFile(QString::fromLocal8Bit(argv[i]), false);
  }
  tabs.Widget()->show();
  tabs.ActivePage()->SynEdit()->viewport()->installEventFilter(&watch);
  w.show();
  return QApplication::exec();
}

std::string self;

void RunChild(const std::vector<std::string>& args) {
  vexil::bench::RunSelfAsChild(self, args, "bench_window_open");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return Child(argc, argv);
  self = fs::canonical("/proc/self/exe").string();
  const fs::path dir = fs::temp_directory_path() / ("vexil-bench-open-" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto write = [&](const std::string& name, size_t bytes) {
    const fs::path p = dir / name;
    QFile f(QString::fromStdString(p.string()));
    if (!f.open(QIODevice::WriteOnly)) std::exit(1);
    const std::string text = Source(bytes);
    f.write(text.data(), static_cast<qint64>(text.size()));
    return p.string();
  };
  const std::string small = write("SMALL.B60", 40 * 1024);
  const std::string large = write("LARGE.B60", 1024 * 1024);
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i)
    ten.push_back(write("TAB" + std::to_string(i) + ".B60", 40 * 1024));

  using Clock = std::chrono::steady_clock;
  // The figures: the window with no file paints in 86 ms; the goals are 1.2 times that
  // for 40 kB, 150 ms for 1 MB and 200 ms for ten tabs of 40 kB.
  vexil::bench::PairedRatios pairs;
  auto noFile = [] { RunChild({"tabs"}); };
  pairs.Add(
      "first paint: no file / 40 kB source",
      [&] {
        RunChild({"tabs", small});
      },
      noFile, 1 / 1.2);
  pairs.Add(
      "first paint: no file / 1 MB source (150 ms at 86)",
      [&] {
        RunChild({"tabs", large});
      },
      noFile, 86.0 / 150);
  std::vector<std::string> tenArgs{"tabs"};
  tenArgs.insert(tenArgs.end(), ten.begin(), ten.end());
  pairs.Add(
      "first paint: no file / ten 40 kB tabs (200 ms at 86)", [&] { RunChild(tenArgs); }, noFile,
      86.0 / 200);
  pairs.Add(
      "first paint: bare Qt window / no file", noFile, [] { RunChild({"bare"}); }, 0);
  vexil::bench::RatioTable table;
  const auto start = Clock::now();
  const char* perPair = std::getenv("VEXIL_BENCH_PAIR_MS");
  pairs.MeasureInto(table, std::chrono::milliseconds(perPair ? std::atoi(perPair) : 3000));
  std::fprintf(stderr, "measured in %.1f s\n",
               std::chrono::duration<double>(Clock::now() - start).count());
  table.Print();
  fs::remove_all(dir);
  return 0;
}
