// What a new user sees when no Linkbox answers: the likely cause from the port checks and the
// offer to watch the server work on the simulated Linkbox.

#include <QAction>
#include <QToolBar>

#include "app/crt_widget.h"
#include "app/main_window.h"
#include "common/vexil/error.h"
#include "server/file_names.h"
#include "server/shipped_files.h"

namespace vexil::app {

void TVexil2Form::ExplainNotFound(const DetectionText& outcome) {
  TCrtConsole& crt = CrtConsole->Console();
  // The not-found text leaves the caret on its last line.
  crt.Writeln();
  if (setup_.hardwarePort) {
    std::string reason = outcome.note;
    if (foundBase_ < 0 && outcome.lines.size() > 1) reason = outcome.lines[1];
    const SystemCheck system = CheckSystem(setup_.systemRoots, setup_.accessCheck);
    const Verdict verdict = JudgeDetection(system, true, foundBase_ >= 0, reason, {});
    crt.Writeln();
    for (const std::string& line : AdviceLines(verdict))
      crt.Writeln(line);
    crt.Writeln("\"vexil doctor\" checks the port in full.");
  }
  crt.Writeln();
  crt.Writeln(
      "No Linkbox at hand? \"Try the simulated Linkbox\" in the toolbar serves a scripted "
      "handheld.");
  if (!trySimulation_) {
    trySimulation_ = new QAction("Try the simulated Linkbox", this);
    trySimulation_->setObjectName("TrySimulationAction");
    trySimulation_->setToolTip("Restart the server on the simulated Slotbus with the demo script");
    connect(trySimulation_, &QAction::triggered, this, &TVexil2Form::TrySimulatedLinkbox);
    toolBar_->addSeparator();
    toolBar_->addAction(trySimulation_);
  }
  trySimulation_->setVisible(true);
}

void TVexil2Form::TrySimulatedLinkbox() {
  // Only a window that serves nothing gives its bus side away.
  if (foundBase_ > 0 || bus_->ServiceRunning()) return;
  const std::filesystem::path script =
      setup_.demoScript.empty() ? ShippedExample("demo.sim", ProgramFolder()) : setup_.demoScript;
  if (script.empty()) {
    WriteStatusBar("The demo script demo.sim is not installed", false);
    return;
  }
  std::unique_ptr<BusSession> simulated;
  try {
    const std::string spec = "sim:" + script.string();
    simulated = setup_.makeBus ? setup_.makeBus(spec) : MakeBusSession(spec, true);
  } catch (const Error& e) {
    WriteStatusBar(QString::fromStdString(e.what()), false);
    return;
  }
  bus_->StopService();  // closes the port layer that found nothing
  bus_ = std::move(simulated);
  WatchServiceEnd();
  setup_.hardwarePort = false;
  setup_.portLayer = "simulated";
  trySimulation_->setVisible(false);
  DetectAndServe();
  ModelDisplay();
  WriteStatusBar("Serving the simulated Linkbox: " + QString::fromStdString(script.string()), true);
}

}  // namespace vexil::app
