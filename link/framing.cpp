/*
 * Turns single bytes on the bus into command messages, open data and status replies, writing a
 * trace line per byte while the log is open. GetCommandMessage must come first, since the DL it
 * stores tells SkipData and GetOpenInfo how many bytes to take off the bus.
 */
#include "link/framing.h"

#include <array>
#include <cstdio>
#include <vector>

namespace vexil {

// Byte 0x41 received gives "R:  065 - 41H - A": three digits at least, in a field of four.
std::string TraceLine(char direction, uint8_t byte) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%c: %4.3d - %2.2XH - ", direction, byte, byte);
  std::string line = buf;
  // CR and LF would split the one line a byte gets; they show as a blank.
  line += byte == '\r' || byte == '\n' ? ' ' : static_cast<char>(byte);
  return line;
}

std::string CommandLine(const PAB& p) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "DC = %3d  CC = %3d  LUN = %3d  RN = %5d  BL = %5d  DL = %5d",
                p.DC, p.CC, p.LUN, p.RN, p.BL, p.DL);
  return buf;
}

uint8_t MessageLink::ReceiveTraced() {
  const uint8_t b = link_.ReceiveByte();
  if (Logging()) log_->AddLog(TraceLine('R', b));
  return b;
}

void MessageLink::GetCommandMessage() {
  Log("Getting Command-Message");
  std::array<uint8_t, kPabSize> m;
  for (uint8_t& b : m)
    b = ReceiveTraced();
  // The previous command stays in place until all kPabSize bytes have arrived.
  pab_ = ReadPab(m);
}

void MessageLink::LogCommandMessage() {
  Log("Command Message:");
  Log(CommandLine(pab_));
}

void MessageLink::SkipData() {
  for (unsigned i = 0; i < pab_.DL; ++i)
    ReceiveTraced();
}

void MessageLink::GetOpenInfo() {
  info_ = TInfo{};
  std::vector<uint8_t> data(pab_.DL);
  for (uint8_t& b : data)
    b = ReceiveTraced();
  info_ = ReadOpenInfo(data);
}

void MessageLink::SendTraced(uint8_t b) {
  if (Logging()) log_->AddLog(TraceLine('S', b));
  link_.SendByte(b);
}

void MessageLink::SendWordTraced(uint16_t w) {
  if (Logging()) {
    // The trace lists the low byte first: 0x1234 shows as 34H, then 12H.
    log_->AddLog(TraceLine('S', static_cast<uint8_t>(w & 0xFF)));
    log_->AddLog(TraceLine('S', static_cast<uint8_t>(w >> 8)));
  }
  link_.SendWord(w);
}

void MessageLink::ReplyOk() {
  ReplyStatus(status::kOk);
}

void MessageLink::ReplyStatus(uint8_t status) {
  SendWordTraced(0);
  SendTraced(status);
}

}  // namespace vexil
