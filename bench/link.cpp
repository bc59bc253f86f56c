// SPDX-License-Identifier: GPL-3.0-or-later
// The PC side of the link over the simulated Slotbus: CPU time and port accesses per byte
// received and sent (the virtual waits cost no CPU: they only advance the simulator's clock),
// the bus rate the simulation models, and the cost of one ppdev register access on this machine.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "link/bus_link.h"
#include "link/sim_bus.h"

#if defined(__linux__)
#include <linux/ppdev.h>
#endif

namespace {

using namespace vexil;

constexpr size_t kBytes = 4096;

SimConfig BenchConfig() {
  SimConfig c;
  c.recordHistory = false;
  return c;
}

// One exchange: the handheld sends kBytes of data (receive) or asks for kBytes (send).
void RunExchange(benchmark::State& state, bool receive) {
  uint64_t accesses = 0;
  int64_t virtualNs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SimBus sim(BenchConfig());
    SimExchange e;
    e.dc = 100;
    e.cc = receive ? 4 : 3;
    e.bl = receive ? 0 : static_cast<uint16_t>(kBytes);
    if (receive) e.data.assign(kBytes, 0x5A);
    sim.Queue(e);
    BusLink link(sim);
    link.SetBase(0x378);
    link.ReleaseLines();
    link.StrobeD4();
    while (link.BusFree())
      link.GetClock().Sleep(std::chrono::milliseconds(2));
    link.SetBavWatch(true);
    for (int i = 0; i < 9; ++i)
      link.ReceiveByte();
    const uint64_t a0 = sim.Accesses();
    const SimTime t0 = sim.Time();
    state.ResumeTiming();

    if (receive) {
      for (size_t i = 0; i < kBytes; ++i)
        benchmark::DoNotOptimize(link.ReceiveByte());
    } else {
      link.SendWord(static_cast<uint16_t>(kBytes));
      for (size_t i = 0; i < kBytes; ++i)
        link.SendByte(static_cast<uint8_t>(i));
    }

    state.PauseTiming();
    accesses += sim.Accesses() - a0;
    virtualNs += (sim.Time() - t0).count();
    if (!receive) link.SendByte(0);
    link.SetBavWatch(false);
    link.EndReply();
    state.ResumeTiming();
  }
  const double bytes = static_cast<double>(state.iterations() * kBytes);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["accesses/byte"] = static_cast<double>(accesses) / bytes;
  state.counters["bus_us/byte"] = static_cast<double>(virtualNs) / bytes / 1000.0;
  state.counters["bus_kB/s"] = bytes / (static_cast<double>(virtualNs) / 1e9) / 1000.0;
}

void BM_ReceiveThroughSim(benchmark::State& state) {
  RunExchange(state, true);
}
BENCHMARK(BM_ReceiveThroughSim)->Unit(benchmark::kMillisecond);

void BM_SendThroughSim(benchmark::State& state) {
  RunExchange(state, false);
}
BENCHMARK(BM_SendThroughSim)->Unit(benchmark::kMillisecond);

// One register read through ppdev when this machine has a parallel port; otherwise an ioctl on a
// pipe (FIONREAD), the nearest cost of the same kind of system call.
void BM_PortAccess(benchmark::State& state) {
  int fd = -1;
  bool ppdev = false;
#if defined(__linux__)
  if (std::filesystem::exists("/dev/parport0")) {
    fd = ::open("/dev/parport0", O_RDWR);
    if (fd >= 0 && ioctl(fd, PPCLAIM) == 0) {
      ppdev = true;
    } else if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }
#endif
  int pipeFds[2] = {-1, -1};
  if (!ppdev) {
    if (::pipe(pipeFds) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    fd = pipeFds[0];
  }
  for (auto _ : state) {
    int value = 0;
#if defined(__linux__)
    if (ppdev) {
      unsigned char status = 0;
      ioctl(fd, PPRSTATUS, &status);
      value = status;
    } else {
      ioctl(fd, FIONREAD, &value);
    }
#endif
    benchmark::DoNotOptimize(value);
  }
  state.SetLabel(ppdev ? "ppdev PPRSTATUS" : "no parallel port: FIONREAD ioctl on a pipe");
#if defined(__linux__)
  if (ppdev) ioctl(fd, PPRELEASE);
#endif
  if (ppdev) ::close(fd);
  for (int p : pipeFds)
    if (p >= 0) ::close(p);
}
BENCHMARK(BM_PortAccess);

}  // namespace

BENCHMARK_MAIN();
