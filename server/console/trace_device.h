// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device 44: each line the handheld writes is shown on the console and appended to Trace.dmp
// (placed as a new file of that name would be), flushed line by line so that nothing is lost
// when the handheld stops.

#include <fstream>
#include <memory>
#include <string>

#include "server/console/screen.h"
#include "server/device.h"

namespace vexil {

class TraceDevice final : public Device {
 public:
  static constexpr const char* kFileName = "Trace.dmp";

  TraceDevice(ServerContext& context, std::shared_ptr<Screen> screen)
      : context_(context), screen_(std::move(screen)) {}

  Served Serve(MessageLink& msg) override;
  void CloseAll() override { Close(); }

  // Where the trace file is, once opened.
  const std::string& Path() const { return path_; }

 private:
  void Open(MessageLink& msg);
  void Close();

  ServerContext& context_;
  std::shared_ptr<Screen> screen_;
  std::ofstream file_;
  std::string path_;
  bool open_ = false;
};

}  // namespace vexil
