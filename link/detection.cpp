// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/detection.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vexil {

namespace {

using std::chrono::milliseconds;

// Looks for the interface by driving its lines through the port layer and reading back whether the
// status bits follow, then picks a model and words the outcome. FindInterface feeds addresses from
// three sources through Candidate, which skips repeats by way of TryPort and tests the rest with
// InterfacePresent. The list of tried addresses outlives the search, so it can be passed to
// DescribeDetection. ChooseModel relies on the link's base still being the one that answered,
// because ProbeModel works on whatever base is set.
constexpr uint8_t kBav = 0x08;
constexpr uint8_t kHsk = 0x80;

std::string Hex4(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04Xh", v & 0xFFFF);
  return buf;
}

}  // namespace

bool InterfaceFinder::TryPort(uint32_t b) {
  if (b == 0) return true;
  if (std::find(tried_.begin(), tried_.end(), b) != tried_.end()) return true;
  tried_.push_back(b);
  link_.SetBase(static_cast<uint16_t>(b));
  return false;
}

bool InterfaceFinder::Candidate(uint32_t b) {
  return !TryPort(b) && InterfacePresent(link_);
}

int32_t InterfaceFinder::FindInterface(uint32_t basePort) {
  // A second search starts afresh; otherwise addresses refused earlier would be skipped.
  tried_.clear();
  PortIo& port = link_.Port();
  if (!port.Open()) return -1;
  const uint16_t n = port.NumPorts();
  for (uint16_t i = 1; i <= n; ++i) {
    port.SelectPort(i);
    const uint16_t b = port.SelectedBase();
    // TryPort has already set the link's base, so returning at once leaves the link on the address
    // that answered.
    if (Candidate(b)) return b;
  }
  for (uint16_t b : kCandidateBases) {
    port.AddNewLpt(b);
    if (Candidate(b)) return b;
  }
  // Larger values would be cut by the 16-bit cast and test a different address: 0x10378 would
  // become 0x378.
  if (basePort > 0 && basePort <= 0xFFFF) {
    port.AddNewLpt(static_cast<uint16_t>(basePort));
    if (Candidate(basePort)) return static_cast<int32_t>(basePort);
  }
  return 0;
}

bool InterfacePresent(BusLink& link) {
  PortIo& port = link.Port();
  Clock& clock = link.GetClock();
  // An address the layer cannot touch reads 0xFF: the first reading would refuse it.
  if (!port.Reaches(link.StatusPort())) return false;
  port.Write(link.ControlPort(), 4);
  port.Write(link.DataPort(), 0);
  clock.Sleep(milliseconds(40));
  // With 0 on the data port both 0x30 bits must read low, and with 3 both must read high, so a
  // constant value fails one of the two readings.
  const uint8_t s1 = port.Read(link.StatusPort());
  // The first reading alone can refuse the address: the rest of the test (50 ms) would not change
  // that, so an empty port costs 40 ms instead of 90.
  if ((s1 & 0x30) != 0) {
    port.Write(link.DataPort(), 0);
    port.Write(link.ControlPort(), 0);
    return false;
  }
  port.Write(link.DataPort(), 3);
  clock.Sleep(milliseconds(40));
  const uint8_t s2 = port.Read(link.StatusPort());
  port.Write(link.ControlPort(), 0);
  clock.Sleep(milliseconds(10));
  port.Write(link.DataPort(), 0);
  port.Write(link.ControlPort(), 0);
  return (s2 & 0x30) == 0x30 && (s2 & kBav) == 0 && link.BusFree();
}

bool ProbeModel(BusLink& link) {
  PortIo& port = link.Port();
  Clock& clock = link.GetClock();
  port.Write(link.ControlPort(), 4);
  port.Write(link.DataPort(), 0);
  clock.Sleep(milliseconds(10));
  const uint8_t s1 = port.Read(link.StatusPort());
  port.Write(link.DataPort(), 3);
  clock.Sleep(milliseconds(10));
  const uint8_t s2 = port.Read(link.StatusPort());
  // A second reading of 0x30 passes; 0xB0 has kHsk set as well and fails.
  const bool ok = (s1 & 0x30) == 0 && (s2 & 0x30) == 0x30 && (s2 & kBav) == 0 && (s2 & kHsk) == 0;
  port.Write(link.ControlPort(), 0);
  clock.Sleep(milliseconds(10));
  // HskHigh is asked after control has returned to 0 and settled for 10 ms, but while the data
  // port still holds 3; it is skipped when the readings have already failed.
  const bool result = ok && link.HskHigh();
  port.Write(link.DataPort(), 0);
  port.Write(link.ControlPort(), 0);
  return result;
}

bool DriverOpened(PortIo& port) {
  return port.IsOpen();
}

void CloseDriver(PortIo& port) {
  port.Close();
}

Model ChooseModel(BusLink& link, int calcType, bool lastWasQx80, bool found) {
  // Without an interface there is nothing to probe, and even a configured calcType is passed over.
  if (!found) return Model::QX60;
  switch (calcType) {
    case 1:
      return Model::RZ20;
    case 2:
      return Model::QX60;
    case 3:
      return Model::QX80;
    default:
      if (lastWasQx80) return Model::QX80;
      return ProbeModel(link) ? Model::QX60 : Model::RZ20;
  }
}

const DetectionAdvice& WindowAdvice() {
  static const DetectionAdvice advice{
      {"Please connect the interface to the PC and the RZ20, QX60/80, then restart Vexil2!", "",
       "Or try to enter the Baseport manually in the Options menu and try again."},
      false};
  return advice;
}

DetectionText DescribeDetection(int32_t found, const std::vector<uint32_t>& tried,
                                const PortIo& port, const DetectionAdvice& advice) {
  DetectionText text;
  if (found > 0) {
    text.lines.push_back("Linkbox found at Baseport " + Hex4(static_cast<uint32_t>(found)));
    text.note = port.Warning();
    return text;
  }
  if (found < 0) {
    text.lines.push_back("Cannot open " + port.Name() + " driver!");
    if (!port.Reason().empty()) text.lines.push_back(port.Reason());
    return text;
  }
  std::string line = "Searched for Linkbox at ";
  line += tried.size() > 1 ? "Ports" : "Port";
  // Tried addresses 0x378 and 0x278 give "Ports 0378h, 0278h".
  for (size_t i = 0; i < tried.size(); ++i) {
    if (i) line += ",";
    line += " " + Hex4(tried[i]);
  }
  line += " but could not find it!";
  text.lines.push_back(std::move(line));
  text.lines.insert(text.lines.end(), advice.lines.begin(), advice.lines.end());
  text.lastLineEnded = advice.lastLineEnded;
  text.note = port.Reason();
  return text;
}

}  // namespace vexil
