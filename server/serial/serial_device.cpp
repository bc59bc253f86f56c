// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/serial/serial_device.h"

#include <vector>

#include "server/disk/disk_commands.h"

namespace vexil {
namespace {

constexpr uint16_t kDefaultRecordLength = 80;

}  // namespace

Served SerialDevice::Serve(MessageLink& msg) {
  switch (msg.Pab().CC) {
    case command::kOpen:
      Open(msg);
      return Served::reply;
    case command::kClose:
      msg.SkipData();
      if (!open_) {
        msg.ReplyStatus(status::kNotOpen);
        return Served::reply;
      }
      port_->Close();
      open_ = false;
      msg.ReplyOk();
      return Served::reply;
    case command::kRead:
      msg.SkipData();
      Read(msg);
      return Served::reply;
    case command::kWrite:
      Write(msg);
      return Served::reply;
    case command::kStatus:
      msg.SkipData();
      msg.SendWordTraced(1);
      msg.SendTraced(0);
      msg.SendTraced(status::kOk);
      return Served::reply;
    case command::kCloseAll:
      port_->Close();
      return Served::silent;
    default:
      return Served::unsupported;
  }
}

void SerialDevice::Open(MessageLink& msg) {
  msg.GetOpenInfo();
  const TInfo& info = msg.Info();
  uint16_t recLen = info.RecLen;
  if (recLen == 0 && (info.Mode & mode::kRelative) == 0 &&
      (info.Mode & mode::kAccessMask) != mode::kAppend)
    recLen = kDefaultRecordLength;
  const SerialOpenOptions o =
      ParseSerialOptions(UpperAscii(TrimBlanks(info.s)), context_.options.comPort);
  baud_ = o.line.baud;
  nullCount_ = o.nullCount;
  readMode_ = o.readMode;
  lineEnd_ = o.lineEnd;
  const std::string path = SerialDevicePath(context_.options, o.portName);
  portName_ = o.portName;
  bool connected = false;
  if (path.empty()) {
    port_->Close();
    context_.window.WriteStatusBar(o.portName + ": no such serial port", true);
  } else {
    connected = port_->Open(path, o.line);
    if (!connected) {
      context_.window.WriteStatusBar(o.portName + ": " + port_->Reason(), true);
    } else if (const std::string ignored = o.portName + ": " + port_->Ignored();
               !port_->Ignored().empty() && ignored != toldIgnored_) {
      // Once for each port and settings: a program that opens again and again is not noisy.
      context_.window.WriteStatusBar(
          o.portName + ": the virtual port ignores " + port_->Ignored() + "; opened without it",
          true);
      toldIgnored_ = ignored;
    }
  }
  open_ = connected;
  ReplyOpen(msg, recLen, connected ? status::kOk : status::kNotOpen);
}

void SerialDevice::Write(MessageLink& msg) {
  if (!port_->IsOpen()) {
    msg.SkipData();
    msg.ReplyStatus(status::kNotOpen);
    return;
  }
  port_->ClearBuffers();
  std::vector<uint8_t> out;
  out.reserve(msg.Pab().DL + 2u + static_cast<size_t>(nullCount_));
  for (uint16_t i = 0; i < msg.Pab().DL; ++i)
    out.push_back(msg.ReceiveTraced());
  if (lineEnd_ != SerialLineEnd::none) {
    out.push_back(13);
    if (lineEnd_ == SerialLineEnd::crLf) out.push_back(10);
    out.insert(out.end(), static_cast<size_t>(nullCount_), 0);
  }
  if (port_->Write(out)) {
    msg.ReplyOk();
    return;
  }
  if (LetGoOfHungUpPort()) {
    msg.ReplyStatus(status::kNotOpen);
    return;
  }
  // The handheld hears that its line did not leave, instead of an OK for lost data.
  context_.window.WriteStatusBar("Serial port: " + port_->Reason(), true);
  msg.ReplyStatus(status::kIoError);
}

bool SerialDevice::LetGoOfHungUpPort() {
  if (!port_->HungUp()) return false;
  port_->Close();
  context_.window.WriteStatusBar(portName_ + ": the other side hung up", true);
  return true;
}

std::optional<uint8_t> SerialDevice::FirstByte(BusLink& link) {
  // No limit of its own: the handheld ends the wait by releasing BAV (the link's watch throws),
  // the service by its stop request. The bus's clock paces the polls, so that a simulated
  // handheld's patience runs out in its own time.
  for (;;) {
    if (std::optional<uint8_t> b = port_->ReadByte(std::chrono::milliseconds(0))) return b;
    if (!port_->IsOpen() || port_->HungUp()) return std::nullopt;
    link.CheckWait();
    link.GetClock().Idle(kFirstBytePoll);
  }
}

void SerialDevice::Read(MessageLink& msg) {
  if (!port_->IsOpen()) {
    msg.SendWordTraced(0);
    msg.SendTraced(status::kNotOpen);
    return;
  }
  const uint16_t bl = msg.Pab().BL;
  std::vector<uint8_t> in;
  in.reserve(bl);
  switch (readMode_) {
    case SerialReadMode::wait:
      if (bl == 0) break;  // no room even for the byte it would wait for
      if (std::optional<uint8_t> b = FirstByte(msg.Link())) {
        in.push_back(*b);
      } else {
        break;
      }
      [[fallthrough]];
    case SerialReadMode::characters:
      while (in.size() < bl) {
        const std::optional<uint8_t> b = NextByte();
        if (!b) break;
        in.push_back(*b);
      }
      break;
    case SerialReadMode::lines:
    case SerialReadMode::records:
      while (in.size() < bl) {
        const std::optional<uint8_t> b = NextByte();
        if (!b || *b == 10) break;
        if (*b != 13) in.push_back(*b);
      }
      if (readMode_ == SerialReadMode::records && !(in.empty() && port_->HungUp()))
        in.resize(bl, ' ');
      break;
  }
  // What came before the hang-up is the handheld's; the next read hears the port is gone.
  if (LetGoOfHungUpPort() && in.empty()) {
    msg.SendWordTraced(0);
    msg.SendTraced(status::kNotOpen);
    return;
  }
  msg.SendWordTraced(static_cast<uint16_t>(in.size()));
  for (uint8_t b : in)
    msg.SendTraced(b);
  msg.SendTraced(status::kOk);
}

}  // namespace vexil
