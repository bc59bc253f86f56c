// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding the Linkbox: the ports the system lists, then the fixed candidates 0x3BC, 0x378, 0x278,
// 0x2BC, then the operator's base port; each address tested once with the presence test. Also
// the model probe and the texts that report the outcome.

#include <cstdint>
#include <string>
#include <vector>

#include "common/vexil/options.h"
#include "link/bus_link.h"

namespace vexil {

inline constexpr uint16_t kCandidateBases[] = {956, 888, 632, 700};

class InterfaceFinder {
 public:
  explicit InterfaceFinder(BusLink& link) : link_(link) {}

  // The base found (> 0), 0 when no Linkbox answered, −1 when the port layer cannot be opened.
  int32_t FindInterface(uint32_t basePort);
  // True when b is 0 or already tried; otherwise b joins the tried list and becomes the link's
  // base.
  bool TryPort(uint32_t b);
  const std::vector<uint32_t>& Tried() const { return tried_; }

 private:
  bool Candidate(uint32_t b);

  BusLink& link_;
  std::vector<uint32_t> tried_;
};

// The electrical test on the link's current base: about 90 ms, 40 ms when the first reading
// already refuses it.
bool InterfacePresent(BusLink& link);
// About 30 ms; true when a QX-60 answers, false for an RZ-20.
bool ProbeModel(BusLink& link);

bool DriverOpened(PortIo& port);
void CloseDriver(PortIo& port);

// The model the program serves: CalcType 1, 2, 3 choose the RZ-20, QX-60, QX-80; 0 lets the probe
// decide unless the QX-80 was the last model used. Without a Linkbox the QX-60.
Model ChooseModel(BusLink& link, int calcType, bool lastWasQx80, bool found);

// What the console shows after detection. The not-found text ends without a line end.
struct DetectionText {
  std::vector<std::string> lines;
  bool lastLineEnded = true;
  // Not found: why the port layer could not reach an address, when it knows (for example direct
  // I/O refused without root); found: the port layer's warning, if any. For the program to show
  // beside the lines.
  std::string note;
};
// What the not-found text advises after the ports it searched.
struct DetectionAdvice {
  std::vector<std::string> lines;
  bool lastLineEnded = false;
};
// The window's advice: connect and restart, or enter the Baseport in the Options menu.
const DetectionAdvice& WindowAdvice();
DetectionText DescribeDetection(int32_t found, const std::vector<uint32_t>& tried,
                                const PortIo& port, const DetectionAdvice& advice = WindowAdvice());

}  // namespace vexil
