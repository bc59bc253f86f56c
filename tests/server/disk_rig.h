// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The server as it is built for the command line (every device of this build) on the simulated
// Slotbus, serving a temporary folder; exchanges are queued, Run plays them all.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/bus_link.h"
#include "link/protocol.h"
#include "link/sim_bus.h"
#include "server/headless_host.h"
#include "server/peripheral_server.h"
#include "tests/support/support.h"

namespace vexil::test {

inline SimExchange Cmd(uint8_t dc, uint8_t cc, uint8_t lun = 0, uint16_t rn = 0, uint16_t bl = 256,
                       std::vector<uint8_t> data = {}) {
  SimExchange e;
  e.dc = dc;
  e.cc = cc;
  e.lun = lun;
  e.rn = rn;
  e.bl = bl;
  e.data = std::move(data);
  return e;
}

inline std::vector<uint8_t> Text(const std::string& s) {
  return {s.begin(), s.end()};
}

inline SimExchange OpenMsg(uint8_t dc, uint8_t lun, uint8_t mode, const std::string& name,
                           uint16_t recLen = 0) {
  return Cmd(dc, command::kOpen, lun, 0, 256, WriteOpenInfo(TInfo{recLen, mode, name}));
}

// "status=S len=N data=HEX", as the simulated handheld reports a reply.
inline std::string Reply(int status, const std::vector<uint8_t>& data = {}) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string s =
      "status=" + std::to_string(status) + " len=" + std::to_string(data.size()) + " data=";
  for (uint8_t b : data) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

// The open reply: record length, record count.
inline std::string OpenReply(int status, uint16_t recLen, uint16_t count = 0) {
  return Reply(status, {static_cast<uint8_t>(recLen), static_cast<uint8_t>(recLen >> 8),
                        static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)});
}

struct DiskRig {
  explicit DiskRig(bool confirm = false)
      : sim(Config()), link(sim), host(console, status, Host(confirm)) {
    sim.Open();
    link.SetBase(0x378);
  }

  // The server is built at the first Run, so that options and the redirection text set before
  // count.
  std::vector<std::string> Run() {
    ServerSetup setup;
    setup.dir = served.empty() ? dir.path() : served;
    setup.loop.raisePriority = false;
    server = BuildServer(link, host, options, setup);
    server->Context().redirection.LoadText(redirection);
    server->Start();
    server->WaitFor();
    std::vector<std::string> lines;
    for (const SimOutcome& o : sim.Outcomes())
      lines.push_back(FormatOutcome(o));
    EXPECT_EQ(sim.ViolationText(), "");
    return lines;
  }

  void Queue(SimExchange e) { sim.Queue(std::move(e)); }
  std::filesystem::path operator/(const std::string& name) const { return dir / name; }

  TempDir dir;
  std::filesystem::path served;  // the folder served; empty: dir
  ProgramOptions options;
  std::string redirection;
  SimBus sim;
  BusLink link;
  std::ostringstream console, status;
  HeadlessHost host;
  std::unique_ptr<PeripheralServer> server;

 private:
  static SimConfig Config() {
    SimConfig c;
    c.convention = SimConvention::desktop;
    c.throwWhenFinished = true;
    return c;
  }
  static HeadlessHostOptions Host(bool confirm) {
    HeadlessHostOptions o;
    o.confirm = confirm;
    return o;
  }
};

}  // namespace vexil::test
