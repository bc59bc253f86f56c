// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/lbserv/server.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace vexil::lbserv {

// The whole picture is built first and goes out in one write; a short write counts as failure. An
// 80-column screen adds 26 lines of 81 bytes, 2106 in all. Attributes are not stored.
bool AppendSnapshot(const ScreenModel& screen, const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string out;
  for (int row = 0; row < ScreenModel::kRows; ++row) {
    for (int col = 0; col < screen.Cols(); ++col)
      out += static_cast<char>(screen.At(0, row, col).ch);
    out += '\n';
  }
  out.append(static_cast<size_t>(screen.Cols()), '\xFE');
  out += '\n';
  bool ok = ::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
  // The close comes first in the expression so that the descriptor is released even after a failed
  // write.
  return ::close(fd) == 0 && ok;
}

// config_ is declared ahead of the other members and is therefore filled before they read from it.
// The parameter has been moved from by then, so the initialisers must use config_.
Server::Server(PortIo& port, Display& display, Keyboard& keyboard, ServerConfig config)
    : config_(std::move(config)),
      display_(display),
      keyboard_(keyboard),
      flags_(config_.settings.flags),
      bus_(port, config_.settings.kind, config_.settings.dataLatch, config_.pacing,
           config_.passTime),
      disk_(flags_, Fence{{}, config_.settings.allowOutsidePaths}),
      miniDisk_(flags_, Fence{{}, config_.settings.allowOutsidePaths}),
      screen_(display, keyboard, flags_, config_.variant == Variant::lbmini),
      printer_(flags_, config_.printer) {
  // stopCheck_ is looked up at each call, so SetStopCheck may come after construction. A quit_ set
  // by a key during a bus wait takes effect through this check as well.
  bus_.SetStopCheck([this] { return quit_ || (stopCheck_ && stopCheck_()); });
  if (config_.variant == Variant::lbmini) {
    bus_.SetIdleHook([this](uint64_t reads) { LookAtKeyboard(reads); });
  }
}

// A message for a device refused here is dropped after its first byte: Run reads no header and
// sends no reply.
bool Server::Served(uint8_t dc) const {
  switch (dc) {
    case device::kBus:
    case device::kScreen:
    case device::kProgram:
    case device::kData:
    case device::kCloseAll:
      return true;
    case device::kPrinter:
      return config_.variant != Variant::lbservqx;
    default:
      return false;
  }
}

// Looking for a key costs system calls, so it is done only at read counts such as 400 and 800.
void Server::LookAtKeyboard(uint64_t reads) {
  if (reads % 400 == 0) HandleKey(keyboard_.EventKey());
}

void Server::HandleKey(int key) {
  if (key == kKeyEscape) quit_ = true;
  if (key == kKeyPageDown && config_.variant == Variant::lbmini)
    AppendSnapshot(display_.Model(), config_.snapshotFile);
}

bool Server::ReceivePab(uint8_t dc) {
  // The device code has already been taken off the bus, so it fills byte 0 and reading starts at
  // byte 1. It is the code as served, which is how a redirected printer message reaches the screen
  // device in HandleCmd.
  std::array<uint8_t, kPabSize> bytes{dc};
  for (size_t i = 1; i < bytes.size(); ++i) {
    int b = bus_.Rcv();
    if (b == Sbus::kBavLost) return false;
    bytes[i] = static_cast<uint8_t>(b);
  }
  msg_.pab = ReadPab(bytes);
  return true;
}

bool Server::ReadMsg() {
  const size_t dl = msg_.Dl();
  // A message longer than the buffer is refused unread and unanswered.
  if (dl > kMaxDataLength) return false;
  for (size_t i = 0; i < dl; ++i) {
    int b = bus_.Rcv();
    if (b == Sbus::kBavLost) return false;
    msg_.dataBuf[i] = static_cast<uint8_t>(b);
  }
  // A message of exactly kMaxDataLength bytes puts this zero at index kMaxDataLength, so the
  // buffer has to be at least one byte longer than that.
  msg_.dataBuf[dl] = 0;
  return true;
}

void Server::CloseOpenDevices() {
  if (flags_ & kFlagFilesOpen) {
    disk_.CloseAll();
    miniDisk_.CloseAll();
  }
  if (flags_ & kFlagScreenOpen) screen_.CloseAll();
  if (flags_ & kFlagPrinterOpen) printer_.CloseAll();
}

bool Server::HandleCmd() {
  // A clean result is set before the device runs, so nothing of the previous command's reply can
  // leak into this one.
  msg_.returnData = 0;
  msg_.returnStatus = status::kOk;
  const bool mini = config_.variant == Variant::lbmini;
  switch (msg_.Dc()) {
    case device::kBus:
      if (msg_.Cc() == command::kCloseAll) {
        CloseOpenDevices();
        bus_.HskIrel();
      } else {
        bus_.InhibitHsk();
      }
      return false;
    // Run returns straight after this case and skips its own shutdown, so closing the devices and
    // clearing the screen have to happen here.
    case device::kCloseAll:
      CloseOpenDevices();
      display_.BlockCursor();
      bus_.InhibitHsk();
      display_.SetTextMode();
      display_.Clear();
      return true;
    case device::kPrinter:
      printer_.Handle(msg_);
      break;
    case device::kScreen:
      screen_.Handle(msg_);
      break;
    default:
      if (mini) {
        miniDisk_.Handle(msg_);
      } else {
        disk_.Handle(msg_);
      }
      break;
  }
  SendReply();
  return false;
}

// The reply is the length, the data and the status byte, in that order. A device that sets
// kNoReplyStatus gets the bus inhibited instead, with nothing sent.
void Server::SendReply() {
  if (msg_.returnStatus == kNoReplyStatus) {
    bus_.InhibitHsk();
    return;
  }
  // The handheld takes at most BL data bytes: a longer reply leaves cut to its first BL.
  const uint16_t length =
      static_cast<uint16_t>(std::min<size_t>({msg_.returnData, msg_.Bl(), kDataBufSize}));
  // A reply whose exchange broke off is still sent to its end, each byte failing at once.
  bus_.Xmit(static_cast<uint8_t>(length & 0xFF));
  // The low byte went first: a length of 300 leaves as 44 and then 1.
  bus_.Xmit(static_cast<uint8_t>(length >> 8));
  for (size_t i = 0; i < length; ++i)
    bus_.Xmit(msg_.dataBuf[i]);
  bus_.Xmit(msg_.returnStatus);
  bus_.HskIrel();
}

int Server::Run() {
  const bool mini = config_.variant == Variant::lbmini;
  // The text screen set up and cleared; all file slots are free from the start.
  display_.SetTextMode();
  display_.Clear();
  if (mini) display_.Out(config_.banner + "\r\n");
  try {
    bus_.InitBus();
    if (!mini) display_.Out(config_.banner + "\r\n");
    for (;;) {
      bus_.InhibitHsk();
      bus_.MonBav();
      bus_.WaitMsg();
      int dc = bus_.RcvDev();
      if (dc != Sbus::kBavLost) {
        uint8_t served = static_cast<uint8_t>(dc);
        if (!mini && (flags_ & kFlagPr510ToScreen) && served == device::kPr510)
          served = device::kScreen;
        // Each step runs only if the one before succeeded. A refused or broken message falls
        // through to the next round, and only a remote shutdown returns from here.
        if (Served(served) && ReceivePab(served) && ReadMsg() && HandleCmd()) return 0;
      }
      // lbserv and lbservqx install no idle hook, so this is where they look for Escape.
      HandleKey(keyboard_.EventKey());
      if (quit_) break;
    }
  } catch (const LinkStopped&) {
    // Ends like the Escape key.
  } catch (const PortFailed& failed) {
    lost_ = failed.what();
  } catch (const PortGone&) {
    // The port's peer has played its part: end as on Escape, too.
  }
  // Escape, the stop check and a lost port all meet here. Only PortFailed leaves a reason in
  // lost_, which turns the exit code into 2.
  CloseOpenDevices();
  display_.SetTextMode();
  display_.Clear();
  return lost_.empty() ? 0 : 2;
}

}  // namespace vexil::lbserv
