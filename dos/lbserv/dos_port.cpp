// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/lbserv/dos_port.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "common/vexil/error.h"
#include "link/port_factory.h"

namespace vexil::lbserv {

namespace {

class LinkDosPort final : public DosPort {
 public:
  explicit LinkDosPort(PortHandle handle) : handle_(std::move(handle)) {}

  PortIo& Port() override { return *handle_.port; }

  std::vector<uint16_t> ParallelPorts() override {
    std::vector<uint16_t> bases;
    PortIo& port = *handle_.port;
    uint16_t n = port.NumPorts();
    for (uint16_t i = 1; i <= n; ++i) {
      port.SelectPort(i);
      bases.push_back(port.SelectedBase());
    }
    if (n > 0) port.SelectPort(1);
    return bases;
  }

  bool Finished() override { return handle_.port->PeerFinished(); }

  void WriteResults() override {
    SimBus* sim = handle_.sim;
    if (!sim) return;
    // The handheld's time goes on after the program has ended: an exchange the program answered
    // last (or left, as on a remote shutdown) comes to its end as it would on the real bus.
    sim->GetClock().Sleep(std::chrono::milliseconds(50));
    std::string text;
    for (const SimOutcome& o : sim->Outcomes())
      text += FormatOutcome(o) + "\n";
    const char* path = std::getenv("VEXIL_SIM_OUT");
    if (path && *path) {
      if (std::FILE* f = std::fopen(path, "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
      } else {
        std::cerr << "cannot write " << path << "\n";
      }
    } else {
      std::cerr << text;
    }
    // The simulator's protocol monitor: what a correct PC never does.
    std::string violations = sim->ViolationText();
    if (!violations.empty()) std::cerr << "protocol monitor:\n" << violations;
  }

 private:
  PortHandle handle_;
};

}  // namespace

std::unique_ptr<DosPort> DosPort::Open(std::string& error) {
  PortHandle handle;
  try {
    handle = MakePortLayer();
  } catch (const Error& e) {
    error = e.what();
    return nullptr;
  }
  if (!handle.port || !handle.port->Open()) {
    error = handle.port ? handle.port->Name() + ": " + handle.port->Reason() : "no port layer";
    return nullptr;
  }
  return std::make_unique<LinkDosPort>(std::move(handle));
}

}  // namespace vexil::lbserv
