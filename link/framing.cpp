#include "link/framing.h"

#include <cstdio>

namespace vexil {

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
  uint8_t m[9];
  for (uint8_t& b : m)
    b = ReceiveTraced();
  pab_.DC = m[0];
  pab_.CC = m[1];
  pab_.LUN = m[2];
  pab_.RN = static_cast<uint16_t>(m[3] | m[4] << 8);
  pab_.BL = static_cast<uint16_t>(m[5] | m[6] << 8);
  pab_.DL = static_cast<uint16_t>(m[7] | m[8] << 8);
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
  unsigned recLen = 0;
  for (unsigned i = 0; i < pab_.DL; ++i) {
    const uint8_t b = ReceiveTraced();
    if (i == 0) {
      recLen = b;
    } else if (i == 1) {
      recLen |= static_cast<unsigned>(b) << 8;
    } else if (i == 2) {
      info_.Mode = b;
    } else {
      info_.s += static_cast<char>(b);
    }
  }
  info_.RecLen = static_cast<uint16_t>(recLen);
}

void MessageLink::SendTraced(uint8_t b) {
  if (Logging()) log_->AddLog(TraceLine('S', b));
  link_.SendByte(b);
}

void MessageLink::SendWordTraced(uint16_t w) {
  if (Logging()) {
    log_->AddLog(TraceLine('S', static_cast<uint8_t>(w & 0xFF)));
    log_->AddLog(TraceLine('S', static_cast<uint8_t>(w >> 8)));
  }
  link_.SendWord(w);
}

void MessageLink::ReplyOk() {
  ReplyStatus(0);
}

void MessageLink::ReplyStatus(uint8_t status) {
  SendWordTraced(0);
  SendTraced(status);
}

}  // namespace vexil
