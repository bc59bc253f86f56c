// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A peripheral server on the simulated Slotbus: the real link and service thread, a headless
// host writing into strings, and devices a test registers. Run plays the queued exchanges to the
// end of the script.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/bus_link.h"
#include "link/sim_bus.h"
#include "server/headless_host.h"
#include "server/peripheral_server.h"

namespace vexil::test {

// Remembers the data-register writes, to tell how an exchange ended.
class DataWrites final : public ForwardingPortIo {
 public:
  using ForwardingPortIo::ForwardingPortIo;
  std::vector<uint8_t> writes;

  void Write(uint16_t port, uint8_t value) override {
    if (port == 0x378) writes.push_back(value);
    inner_.Write(port, value);
  }
};

inline SimConfig ServerSimConfig() {
  SimConfig c;
  c.convention = SimConvention::desktop;
  c.throwWhenFinished = true;  // the service thread ends once the script has been played
  return c;
}

inline SimExchange Msg(uint8_t dc, uint8_t cc, uint8_t lun = 0, uint16_t bl = 0,
                       std::vector<uint8_t> data = {}) {
  SimExchange e;
  e.dc = dc;
  e.cc = cc;
  e.lun = lun;
  e.bl = bl;
  e.data = std::move(data);
  return e;
}

struct ServerRig {
  explicit ServerRig(SimConfig config = ServerSimConfig())
      : sim(config), port(sim), link(port), host(console, status) {
    sim.Open();
    link.SetBase(0x378);
    ServerSetup setup;
    setup.loop.raisePriority = false;
    server = std::make_unique<PeripheralServer>(link, host, options, setup);
  }

  template <typename D>
  D& Add(std::unique_ptr<D> device, std::initializer_list<uint8_t> codes) {
    D& d = *device;
    server->Devices().Add(std::move(device), codes);
    return d;
  }

  // Plays every queued exchange; the outcomes, one line each.
  std::vector<std::string> Run() {
    server->Start();
    server->WaitFor();
    std::vector<std::string> lines;
    for (const SimOutcome& o : sim.Outcomes())
      lines.push_back(FormatOutcome(o));
    return lines;
  }

  ProgramOptions options;
  SimBus sim;
  DataWrites port;
  BusLink link;
  std::ostringstream console, status;
  HeadlessHost host;
  std::unique_ptr<PeripheralServer> server;
};

}  // namespace vexil::test
