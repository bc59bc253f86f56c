// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's bus side: looking for the Linkbox and writing the outcome on the console, serving
// the handheld, the offer and the start of the simulated Linkbox, "Linkbox lost", the options the
// service serves with, Reset Slotbus, and the LED that shows it all.

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/bus_session.h"
#include "app/main_thread_bridge.h"
#include "common/vexil/options.h"
#include "link/port_doctor.h"
#include "server/host.h"

namespace vexil::app {

class ConnectionBar;
class CrtWidget;
class TLed;

class BusController final : public QObject {
  Q_OBJECT
 public:
  struct Setup {
    // When no Linkbox is found. hardwarePort: the port layer is ppdev or direct I/O, so the
    // system's port checks (on these roots, with this permission check) tell the likely cause.
    bool hardwarePort = false;
    SystemRoots systemRoots;
    AccessCheck accessCheck = ProcessAccessCheck();
    // What "Try the simulated Linkbox" plays (empty: the shipped demo script) and how it makes
    // that bus side (empty: MakeBusSession, paced for people to watch).
    std::filesystem::path demoScript;
    std::function<std::unique_ptr<BusSession>(const std::string& portSpec)> makeBus;
    // The port layer's name the about box shows ("ppdev", "direct I/O", "simulated", ...).
    QString portLayer = "ppdev";
    // The folder offered to the bus side each time before it builds its server; empty: none.
    std::function<std::filesystem::path()> servedFolder;
    // The port layer's choice the bus side was made by (VEXIL_PORT syntax; empty: the default):
    // detecting again makes a new bus side from it.
    std::string portChoice;
  };

  // The service serves through host; the outcome goes on console, the state on led and on
  // connection, whose commands it carries out. All of them outlive the controller.
  BusController(std::unique_ptr<BusSession> bus, Setup setup, Host& host, MainThreadBridge& bridge,
                ProgramOptions& options, CrtWidget& console, TLed& led, ConnectionBar& connection);
  ~BusController() override;

  BusSession& Bus() { return *bus_; }
  const BusSession& Bus() const { return *bus_; }
  // The Linkbox's base port; 0 when none answered, negative when the port could not be used.
  int FoundBase() const { return foundBase_; }
  const QString& PortLayer() const { return setup_.portLayer; }

  // Looks for the Linkbox, writes the outcome and starts the service when one answers.
  void DetectAndServe();
  // The service serves with the options from its next exchange.
  void PublishOptions();
  // The command: resets the bus between two exchanges, or after "Linkbox lost" looks again.
  void ResetSlotbus();
  void SetBusLed(bool on);
  // Every bus session from now on hands its exchanges to feed (the bus monitor's); feed
  // outlives the controller.
  void SetExchangeFeed(ExchangeFeed* feed);
  // The connection bar's commands: a new bus side from the port choice looks for the Linkbox
  // (basePort > 0: tried as well); the simulated Linkbox takes over, or ends.
  void Redetect(int basePort);
  void StartSimulation();
  void StopSimulation();

 signals:
  void statusMessage(const QString& text, bool cleanup);
  // The simulated Linkbox is served: the model it chose is to be shown.
  void simulationServed();
  // The service ended on its own: Reset Slotbus is offered to look again.
  void linkLost();

 private:
  // No Linkbox: the likely cause from the port checks, and the offer of the simulated one.
  void ExplainNotFound(const DetectionText& outcome);
  // Serves on a new bus side made from spec; false (with the reason on the status bar) when it
  // cannot be made.
  bool Replace(const std::string& spec, bool simulated);
  // A new bus side from spec looks for the Linkbox and serves it.
  void Serve(const std::string& spec);
  void ShowConnection();
  // A service that ends on its own (the Linkbox lost) is reported to the window.
  void WatchServiceEnd();
  void ServiceLost();  // on the main thread, once the service ended on its own
  void DetectAgain();
  void ShowLedState();
  void OfferServedFolder();

  std::unique_ptr<BusSession> bus_;
  ExchangeFeed* feed_ = nullptr;
  Setup setup_;
  Host& host_;
  MainThreadBridge& bridge_;
  ProgramOptions& options_;
  CrtWidget& console_;
  TLed& led_;
  ConnectionBar& connection_;
  QString simScript_;  // the script the simulated Linkbox of the bar plays
  int foundBase_ = 0;
  bool linkLost_ = false;
  int generation_ = 0;  // of the bus side, counted on the main thread
};

}  // namespace vexil::app
