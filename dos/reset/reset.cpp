// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/reset/reset.h"

#include <iostream>
#include <memory>

#include "common/vexil/ascii.h"
#include "common/vexil/program_output.h"

#include "dos/lbserv/dos_port.h"
#include "dos/lbserv/sbus.h"

namespace vexil::reset {

namespace {

// Parses the command line of four small tools, opens the parallel port and writes one short
// register sequence to it. RunTool answers help, version and bad options first, so the port is
// opened only once the command line has been accepted. ParsePortOptions picks the base address for
// the two standard tools, while the Maker pair works on fixed ports. The release functions end
// with a timed pause and a last control write; the hold functions write two values and leave them
// standing.
constexpr uint16_t kMakerStatus = lbserv::kMakerStatusPort;
constexpr uint16_t kMakerData = lbserv::kMakerDataPort;
constexpr uint16_t kMakerControl = lbserv::kMakerControlPort;
constexpr int kReleasePasses = 5;

// Indexed by the Tool value, so the order has to match the enum: release, hold, releaseQx, holdQx.
constexpr const char* kNames[] = {"lbrelease", "lbhold", "lbreleaseqx", "lbholdqx"};

constexpr const char* kPortLines =
    "  [/0] The port at 0x378 (the default).\n"
    "  [/1] The port at 0x278.\n"
    "  [/2] The port at 0x3BC.\n";
constexpr const char* kOtherLines =
    "  [/?] Display this screen.\n"
    "  [--help] Display this screen.\n"
    "  [--version] Show the version.\n";

// Sleeps for five pass times, so 200 ns a pass gives 1000 ns; a zero or negative pass time skips
// the clock altogether.
void Pause(PortIo& port, std::chrono::nanoseconds passTime) {
  if (passTime.count() > 0) port.GetClock().Sleep(kReleasePasses * passTime);
}

}  // namespace

std::optional<uint16_t> ParsePortOptions(const std::vector<std::string>& args, char* illegal) {
  uint16_t base = 0x378;
  for (const std::string& arg : args) {
    if (arg.empty() || (arg[0] != '/' && arg[0] != '-')) break;
    // Each letter of an argument counts and the last one wins: /12 sets 0x278, then 0x3BC. A lone
    // / or - changes nothing.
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
          if (illegal) *illegal = arg[i];
          return std::nullopt;
      }
    }
  }
  return base;
}

void ReleaseStandard(PortIo& port, uint16_t base, std::chrono::nanoseconds passTime) {
  const uint16_t status = static_cast<uint16_t>(base + 1);
  const uint16_t control = static_cast<uint16_t>(base + 2);
  port.Write(base, 0x10);
  port.Write(control, 8);
  // 12 is 8 with bit 2 added, the value HoldStandard leaves standing; the closing write of 8 after
  // the pause takes that bit away again.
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
  port.Write(base, 0xFF);
  port.Write(static_cast<uint16_t>(base + 2), 12);
}

void HoldMaker(PortIo& port) {
  port.Write(kMakerData, 0xFF);
  port.Write(kMakerControl, 0x40);
}

int RunTool(Tool tool, int argc, char** argv) {
  const bool standard = tool == Tool::release || tool == Tool::hold;
  const std::string name = kNames[static_cast<size_t>(tool)];
  const std::string tag = UpperAscii(name);
  // With argc 0, argv + 1 would lie past argv + argc, so the program name is skipped only when
  // there is one.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  for (const std::string& arg : args) {
    if (arg.empty() || (arg[0] != '/' && arg[0] != '-')) break;
    if (arg == "--version") {
      std::cout << VersionLine(name) << "\n";
      return FinishStandardOutput(name, 0);
    }
    // A ? anywhere in a slash or single-dash option asks for help, and because the port letters
    // are checked only after this loop, "/x /?" shows the help instead of refusing x.
    if (arg == "--help" || (!arg.starts_with("--") && arg.find('?') != std::string::npos)) {
      std::cout << "Usage: " << name << (standard ? " [/0][/1][/2][/?]" : " [/?]") << "\n\n"
                << (standard ? kPortLines : "") << kOtherLines;
      return FinishStandardOutput(name, 0);
    }
    if (arg.starts_with("--")) {
      std::cerr << tag << ": Illegal option: " << arg << "\n";
      return 1;
    }
  }
  uint16_t base = 0x378;
  if (standard) {
    char illegal = 0;
    std::optional<uint16_t> chosen = ParsePortOptions(args, &illegal);
    if (!chosen) {
      std::cerr << tag << ": Illegal option: " << illegal << "\n";
      return 1;
    }
    base = *chosen;
  }
  std::string error;
  std::unique_ptr<lbserv::DosPort> dosPort = lbserv::DosPort::Open(error);
  if (!dosPort) {
    std::cerr << tag << ": Cannot open the parallel port: " << error << "\n";
    return 2;
  }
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
