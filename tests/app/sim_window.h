// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop program's window serving a scripted handheld on the simulated Slotbus, with its
// own settings file, a print dialog that prints into a PDF file and message boxes that answer OK.

#include <QCoreApplication>
#include <QPrinter>
#include <memory>
#include <string>
#include <vector>

#include "app/led.h"
#include "app/main_window.h"
#include "link/sim_bus.h"
#include "tests/app/await.h"
#include "tests/app/offline.h"
#include "tests/app/scripted_dialogs.h"
#include "tests/support/support.h"

namespace vexil::app {

struct SimWindow {
  vexil::test::TempDir dir;
  int printDialogs = 0;
  test::ScriptedDialogs* dialogs = nullptr;  // the window's
  std::unique_ptr<TVexil2Form> form;

  // settings: the settings file's text before the start (empty: none).
  explicit SimWindow(const std::string& script, int copies = 1, const std::string& settings = {}) {
    vexil::test::WriteText(dir / "run.sim", script);
    if (!settings.empty()) vexil::test::WriteText(dir / "Vexil2.ini", settings);
    FormSetup setup;
    setup.settingsFile = QString::fromStdString((dir / "Vexil2.ini").string());
    test::KeepUpdatesOnLoopback(setup.settingsFile);
    setup.logPath = (dir / "Vexil2.log").string();
    setup.bus = MakeBusSession("sim:" + (dir / "run.sim").string(), false, dir.path());
    setup.libraryFolder = dir / "no-library";
    auto scripted = test::ScriptedDialogs::AnsweringOk();
    const QString pdf = QString::fromStdString((dir / "job.pdf").string());
    scripted->printJob = [this, pdf, copies](QPrinter& printer) {
      ++printDialogs;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      printer.setCopyCount(copies);
      return true;
    };
    dialogs = scripted.get();
    setup.dialogs = std::move(scripted);
    form = std::make_unique<TVexil2Form>(std::move(setup));
  }

  std::vector<std::string> Run(size_t exchanges) {
    form->show();
    QCoreApplication::processEvents();
    SimBus& sim = *form->BusControl().Bus().Simulator();
    test::Await([&] { return sim.Outcomes().size() >= exchanges && !form->Led().Checked(); });
    std::vector<std::string> out;
    for (const SimOutcome& o : sim.Outcomes())
      out.push_back(FormatOutcome(o));
    return out;
  }
};

}  // namespace vexil::app
