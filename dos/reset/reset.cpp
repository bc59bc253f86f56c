/*
 * Brings the link port's lines into a released or held state through a few ordered register
 * writes. RunTool settles the port base, opens the port and runs one of four sequences, two at a
 * chosen base and two at fixed maker ports. The outcome shows only in the exit code: 0 done, 1 bad
 * option, 2 no port.
 */
#include "dos/reset/reset.h"

#include <memory>

#include "dos/lbserv/dos_port.h"
#include "dos/lbserv/sbus.h"

namespace vexil::reset {

namespace {

constexpr uint16_t kMakerStatus = lbserv::kMakerStatusPort;
constexpr uint16_t kMakerData = lbserv::kMakerDataPort;
constexpr uint16_t kMakerControl = lbserv::kMakerControlPort;
constexpr int kReleasePasses = 5;

void Pause(PortIo& port, std::chrono::nanoseconds passTime) {
  // A pass time of zero or less skips the wait; 2 µs gives 5 × 2 = 10 µs.
  if (passTime.count() > 0) port.GetClock().Sleep(kReleasePasses * passTime);
}

}  // namespace

std::optional<uint16_t> ParsePortOptions(const std::vector<std::string>& args) {
  uint16_t base = 0x378;
  for (const std::string& arg : args) {
    if (arg.empty() || (arg[0] != '/' && arg[0] != '-')) break;
    // Letters may be joined and the last one wins: /01 gives 0x278. A lone slash changes nothing.
    for (size_t i = 1; i < arg.size(); ++i) {
      switch (arg[i]) {
        case '0':
          base = 0x378;
          break;
        case '1':
          base = 0x278;
          break;
        case '2':
          base = 0x3BC;
          break;
        default:
          return std::nullopt;
      }
    }
  }
  return base;
}

void ReleaseStandard(PortIo& port, uint16_t base, std::chrono::nanoseconds passTime) {
  // With base 0x378 the status register is 0x379 and the control register 0x37A.
  const uint16_t status = static_cast<uint16_t>(base + 1);
  const uint16_t control = static_cast<uint16_t>(base + 2);
  port.Write(base, 0x10);
  port.Write(control, 8);
  // Control 12 is 8 plus bit 2. It is written only when status bit 7 reads as set, and the final 8
  // drops bit 2 again once the data lines are 0 and the pause is over.
  if (port.Read(status) & 0x80) port.Write(control, 12);
  port.Write(base, 0);
  Pause(port, passTime);
  port.Write(control, 8);
}

void ReleaseMaker(PortIo& port, std::chrono::nanoseconds passTime) {
  port.Write(kMakerData, 0x10);
  port.Write(kMakerControl, 0);
  if (port.Read(kMakerStatus) & 0x10) port.Write(kMakerControl, 0x60);
  port.Write(kMakerData, 0);
  Pause(port, passTime);
  // Interrupts were off around this write on the real-mode build; nothing to do here.
  port.Write(kMakerControl, 0);
}

void HoldStandard(PortIo& port, uint16_t base) {
  // No closing write follows, so control bit 2 is still set when the tool ends.
  port.Write(base, 0xFF);
  port.Write(static_cast<uint16_t>(base + 2), 12);
}

void HoldMaker(PortIo& port) {
  port.Write(kMakerData, 0xFF);
  port.Write(kMakerControl, 0x40);
}

int RunTool(Tool tool, int argc, char** argv) {
  uint16_t base = 0x378;
  if (tool == Tool::release || tool == Tool::hold) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::optional<uint16_t> chosen = ParsePortOptions(args);
    if (!chosen) return 1;
    base = *chosen;
  }
  std::string error;
  std::unique_ptr<lbserv::DosPort> dosPort = lbserv::DosPort::Open(error);
  // The tools say nothing, not even when the port cannot be reached.
  if (!dosPort) return 2;
  PortIo& port = dosPort->Port();
  switch (tool) {
    case Tool::release:
      ReleaseStandard(port, base, lbserv::LoopPassTime());
      break;
    case Tool::hold:
      HoldStandard(port, base);
      break;
    case Tool::releaseQx:
      ReleaseMaker(port, lbserv::LoopPassTime());
      break;
    case Tool::holdQx:
      HoldMaker(port);
      break;
  }
  return 0;
}

}  // namespace vexil::reset
