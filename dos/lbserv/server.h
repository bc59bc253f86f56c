// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main loop of the text-mode servers: wait for a command message, read its header and data,
// hand it to the device, send the reply; end on Escape, on a remote shutdown (device 253) or when
// the stop check says so.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dos/lbserv/config.h"
#include "dos/lbserv/disk.h"
#include "dos/lbserv/message.h"
#include "dos/lbserv/mini_disk.h"
#include "dos/lbserv/prt.h"
#include "dos/lbserv/sbus.h"
#include "dos/lbserv/terminal.h"
#include "dos/lbserv/video.h"
#include "link/port_io.h"

namespace vexil::lbserv {

enum class Variant { lbserv, lbservqx, lbmini };

struct ServerConfig {
  Variant variant = Variant::lbserv;
  ServerSettings settings;
  Pacing pacing = kLbservPacing;
  std::chrono::nanoseconds passTime{500};
  PrinterSetup printer;
  std::string banner;
  std::string snapshotFile = "TRNG.SCN";
};

// Appends a snapshot of the text screen (page 0: 25 rows and a row of 0xFE as wide as the screen,
// each ended by LF). False when the file cannot be opened or written.
bool AppendSnapshot(const ScreenModel& screen, const std::string& path);

class Server {
 public:
  Server(PortIo& port, Display& display, Keyboard& keyboard, ServerConfig config);

  // Looked at on every pass of every bus wait; true ends the program as the Escape key does.
  void SetStopCheck(std::function<bool()> check) { stopCheck_ = std::move(check); }

  // Start-up after the settings, the service loop and shutdown; returns the exit code (2 when
  // the Linkbox was lost).
  int Run();
  // Why the Linkbox was lost; empty when the program ended otherwise.
  const std::string& LostReason() const { return lost_; }

 private:
  bool Served(uint8_t dc) const;
  // The rest of the command message whose device code dc (as served) came first.
  bool ReceivePab(uint8_t dc);
  bool ReadMsg();
  // Returns true when the program has to end (remote shutdown).
  bool HandleCmd();
  void SendReply();
  void CloseOpenDevices();
  void LookAtKeyboard(uint64_t reads);
  void HandleKey(int key);

  ServerConfig config_;
  Display& display_;
  Keyboard& keyboard_;
  uint8_t flags_;
  Sbus bus_;
  Message msg_;
  DiskDevice disk_;
  MiniDiskDevice miniDisk_;
  ScreenDevice screen_;
  PrinterDevice printer_;
  std::function<bool()> stopCheck_;
  bool quit_ = false;
  std::string lost_;
};

}  // namespace vexil::lbserv
