// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/bus_controller.h"

#include <QColor>
#include <QFileInfo>
#include <vector>

#include "app/about_box.h"
#include "app/connection_bar.h"
#include "app/crt_widget.h"
#include "app/info_text.h"
#include "app/led.h"
#include "common/vexil/error.h"
#include "link/port_factory.h"
#include "server/file_names.h"
#include "server/shipped_files.h"

namespace vexil::app {

BusController::BusController(std::unique_ptr<BusSession> bus, Setup setup, Host& host,
                             MainThreadBridge& bridge, ProgramOptions& options, CrtWidget& console,
                             TLed& led, ConnectionBar& connection)
    : bus_(std::move(bus)),
      setup_(std::move(setup)),
      host_(host),
      bridge_(bridge),
      options_(options),
      console_(console),
      led_(led),
      connection_(connection) {
  WatchServiceEnd();
  connect(&connection_, &ConnectionBar::detectRequested, this, &BusController::Redetect);
  connect(&connection_, &ConnectionBar::startSimulationRequested, this,
          &BusController::StartSimulation);
  connect(&connection_, &ConnectionBar::stopSimulationRequested, this,
          &BusController::StopSimulation);
}

BusController::~BusController() = default;

void BusController::DetectAndServe() {
  ProgramOptions& o = options_;
  foundBase_ = bus_->FindInterface(options_.basePort);
  TCrtConsole& crt = console_.Console();
  crt.ClrScr();
  crt.Writeln();
  const DetectionText outcome = bus_->Describe(foundBase_);
  ShowLedState();
  // Some texts leave the caret after their last line; the handheld's output continues there.
  auto writeLines = [&crt](const auto& lines, bool lastEnded) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i + 1 < lines.size() || lastEnded) {
        crt.Writeln(lines[i]);
      } else {
        crt.write(lines[i]);
      }
    }
  };
  if (foundBase_ <= 0) {
    o.model = Model::QX60;
    writeLines(outcome.lines, outcome.lastLineEnded);
    if (!outcome.note.empty()) emit statusMessage(QString::fromStdString(outcome.note), false);
    ExplainNotFound(outcome);
  } else {
    o.basePort = foundBase_;
    if (!outcome.note.empty()) emit statusMessage(QString::fromStdString(outcome.note), false);
    switch (o.calcType) {
      case 1:
        o.model = Model::RZ20;
        break;
      case 2:
        o.model = Model::QX60;
        break;
      case 3:
        o.model = Model::QX80;
        break;
      default:
        if (o.qx80) {
          o.model = Model::QX80;
        } else {
          o.model = bus_->ProbeModel() ? Model::QX60 : Model::RZ20;
        }
        break;
    }
    writeLines(outcome.lines, true);
    crt.Writeln();
    // The server is built first so that the text lists its devices; it starts after the text,
    // which the handheld's first output follows.
    OfferServedFolder();
    bus_->PrepareService(host_, o);
    const ServerOutline served = bus_->Outline();
    std::vector<std::u16string> info;
    for (const QString& line :
         InformationText(QString::fromStdString(served.folder.string()), served.Answering(o)))
      info.push_back(line.toStdU16String());
    writeLines(info, false);
    bus_->StartService(host_, o);
  }
  ShowConnection();
}

void BusController::OfferServedFolder() {
  if (setup_.servedFolder) bus_->OfferServedFolder(setup_.servedFolder());
}

void BusController::PublishOptions() {
  bus_->PublishOptions(options_);
}

void BusController::WatchServiceEnd() {
  // The end of a bus side the bar has replaced is no loss of the one that serves now.
  bus_->OnServiceEnded([this, generation = ++generation_](const std::string& reason) {
    if (!reason.empty())
      bridge_.Post([this, generation] {
        if (generation == generation_) ServiceLost();
      });
  });
}

void BusController::ExplainNotFound(const DetectionText& outcome) {
  TCrtConsole& crt = console_.Console();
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
      "No Linkbox at hand? \"Try the simulated Linkbox\" on the connection bar serves a scripted "
      "handheld.");
}

bool BusController::Replace(const std::string& spec, bool simulated) {
  // A call of the service thread runs below this one (a key wait): that thread cannot end now.
  if (bridge_.InCall()) {
    emit statusMessage("The handheld waits for an answer: change the connection after it", false);
    return false;
  }
  std::unique_ptr<BusSession> next;
  try {
    next = setup_.makeBus ? setup_.makeBus(spec) : MakeBusSession(spec, true);
  } catch (const Error& e) {
    emit statusMessage(QString::fromStdString(e.what()), false);
    return false;
  }
  // The service thread may wait for the window: its calls are refused until it has ended.
  bus_->AskServiceToStop();
  bridge_.RefuseOtherThreads();
  bus_->StopService();  // the devices close, the port layer goes
  bridge_.AcceptOtherThreads();
  bus_ = std::move(next);
  bus_->SetExchangeFeed(feed_);
  WatchServiceEnd();
  linkLost_ = false;
  const std::string choice = spec.empty() ? PortChoice() : spec;
  setup_.hardwarePort = !simulated && HardwareChoice(choice);
  setup_.portLayer = simulated ? "simulated" : PortLayerName(choice);
  return true;
}

void BusController::StartSimulation() {
  // A Linkbox that serves is not given away.
  if (foundBase_ > 0 && bus_->ServiceRunning() && !bus_->Simulator()) return;
  const std::filesystem::path script =
      setup_.demoScript.empty() ? ShippedExample("demo.sim", ProgramFolder()) : setup_.demoScript;
  if (script.empty()) {
    emit statusMessage("The demo script demo.sim is not installed", false);
    return;
  }
  if (!Replace("sim:" + script.string(), true)) return;
  simScript_ = QString::fromStdString(script.string());
  DetectAndServe();
  emit simulationServed();
  emit statusMessage("Serving the simulated Linkbox: " + simScript_, true);
}

void BusController::StopSimulation() {
  // A program started on a simulated script goes to the port layer it would have had without.
  const std::string& spec = setup_.portChoice;
  Serve(spec.rfind("sim:", 0) == 0 ? std::string() : spec);
}

void BusController::Redetect(int basePort) {
  if (basePort > 0) options_.basePort = basePort;
  // A simulated Linkbox the bar started gives way to the port the program was started with.
  Serve(setup_.portChoice);
}

void BusController::Serve(const std::string& spec) {
  if (!Replace(spec, spec.rfind("sim", 0) == 0)) return;
  simScript_.clear();
  DetectAndServe();
}

void BusController::ShowConnection() {
  using Kind = ConnectionState::Kind;
  ConnectionState state;
  PortSpec spec;
  std::string error;
  const bool parsed =
      ParsePortSpec(setup_.portChoice.empty() ? PortChoice() : setup_.portChoice, spec, error);
  QString target = simScript_;
  if (target.isEmpty() && parsed) target = QString::fromStdString(spec.target);
  if (foundBase_ > 0 && !linkLost_) {
    if (bus_->Simulator() && (!simScript_.isEmpty() || (parsed && !spec.target.empty() &&
                                                        spec.kind == PortSpec::Kind::sim))) {
      state.kind = Kind::kSimulated;
      target = QFileInfo(target).fileName();
    } else if (parsed &&
               (spec.kind == PortSpec::Kind::socket || spec.kind == PortSpec::Kind::tcp)) {
      state.kind = Kind::kSocket;
    } else {
      state.kind = Kind::kLinkbox;
    }
  }
  state.text = ConnectionText(state.kind, foundBase_, setup_.portLayer, target);
  state.canStart = state.kind == Kind::kNone || state.kind == Kind::kSimulated;
  connection_.Show(state);
}

void BusController::ResetSlotbus() {
  if (linkLost_) {
    DetectAgain();
    return;
  }
  if (!bus_->ServiceRunning()) return;
  // Carried out by the service thread between two exchanges; the window hears of it after.
  bus_->ResetSlotbus([this] {
    bridge_.Post([this] {
      SetBusLed(false);
      emit statusMessage("Slotbus reset!", true);
    });
  });
}

void BusController::ServiceLost() {
  // The status bar already names the reason; Reset Slotbus now looks for the Linkbox again.
  linkLost_ = true;
  SetBusLed(false);
  ShowConnection();
  emit linkLost();
}

void BusController::DetectAgain() {
  bus_->StopService();
  const int found = bus_->FindInterface(options_.basePort);
  const DetectionText outcome = bus_->Describe(found);
  if (found <= 0) {
    ShowConnection();
    const std::string text = !outcome.note.empty()   ? outcome.note
                             : outcome.lines.empty() ? std::string("No Linkbox found")
                                                     : outcome.lines.front();
    emit statusMessage(QString::fromStdString(text), false);
    return;
  }
  linkLost_ = false;
  foundBase_ = found;
  ShowLedState();
  options_.basePort = found;
  OfferServedFolder();
  bus_->StartService(host_, options_);
  ShowConnection();
  emit statusMessage(
      outcome.lines.empty() ? QString() : QString::fromStdString(outcome.lines.front()), true);
}

// Lime reads as "connected": without a Linkbox the light is dark grey and says so.
void BusController::ShowLedState() {
  const bool present = foundBase_ > 0 && !linkLost_;
  led_.SetFalseColor(present ? QColor(0x00, 0xFF, 0x00) : QColor(0x50, 0x50, 0x50));
  if (!present) {
    led_.setToolTip(linkLost_ ? "Linkbox lost: Reset Slotbus looks for it again"
                              : "No Linkbox found");
  } else {
    const QString base = QString("%1").arg(foundBase_, 4, 16, QChar('0')).toUpper();
    led_.setToolTip(
        QString("Linkbox at %1h: %2").arg(base, led_.Checked() ? "exchange running" : "idle"));
  }
}

void BusController::SetBusLed(bool on) {
  led_.SetChecked(on);
  ShowLedState();
}
void BusController::SetExchangeFeed(ExchangeFeed* feed) {
  feed_ = feed;
  bus_->SetExchangeFeed(feed);
}

}  // namespace vexil::app
