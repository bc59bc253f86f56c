// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A bus side without a Linkbox, for the window tests that only edit.

#include <string>
#include <vector>

#include "app/bus_session.h"

namespace vexil::app::test {

// It finds no interface and never reports a running service. Requests to start, stop or reset do
// nothing, and callbacks passed in are dropped, so a test must not wait for one.
struct NoBus final : BusSession {
  // Set by a test to make the window believe that files are open.
  int openFiles = 0;
  int FindInterface(int) override { return 0; }
  DetectionText Describe(int) const override { return {}; }
  bool ProbeModel() override { return true; }
  void StartService(Host&, const ProgramOptions&) override {}
  bool ServiceRunning() const override { return false; }
  void PublishOptions(const ProgramOptions&) override {}
  void OnServiceEnded(std::function<void(const std::string&)>) override {}
  void StopService() override {}
  void AskServiceToStop() override {}
  int OpenFileCount() const override { return openFiles; }
  void ResetSlotbus(std::function<void()>) override {}
  uint32_t SDelay() const override { return 0; }
  void ReloadRedirection(const std::string& file) override { reloaded.push_back(file); }
  // The files passed for reloading, in call order, for a test to inspect.
  std::vector<std::string> reloaded;
};

}  // namespace vexil::app::test
