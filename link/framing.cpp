// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/framing.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace vexil {

// Turns single bus bytes into command messages and replies, showing each byte to the tap and the
// log on the way. GetCommandMessage has to come first: it fills pab_, whose DL sets how many data
// bytes SkipData or GetOpenInfo reads and whose BL limits the reply, and it rewinds the reply
// state. Reply bytes then pass one at a time through SendReplyByte, which works out from their
// order whether a byte is length, data or status. Byte 65 sent is traced as "S:  065 - 41H - A".
std::string TraceLine(char direction, uint8_t byte) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%c: %4.3d - %2.2XH - ", direction, byte, byte);
  std::string line = buf;
  // CR and LF would split the one line a byte gets; they show as a blank.
  line += byte == '\r' || byte == '\n' ? ' ' : static_cast<char>(byte);
  return line;
}

bool ReadTraceLine(std::string_view line, char direction, uint8_t& byte) {
  if (line.size() < 7 || line[0] != direction || line[1] != ':') return false;
  unsigned value = 0;
  int digits = 0;
  // Leading blanks are skipped. Up to four digits are read, so that 1000 is refused as over 255
  // instead of passing as 100.
  for (size_t i = 2; i < line.size() && digits <= 3; ++i) {
    const char c = line[i];
    if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<unsigned>(c - '0');
      ++digits;
    } else if (c != ' ' || digits > 0) {
      break;
    }
  }
  if (digits == 0 || value > 255) return false;
  byte = static_cast<uint8_t>(value);
  return true;
}

std::string CommandLine(const PAB& p) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "DC = %3d  CC = %3d  LUN = %3d  RN = %5d  BL = %5d  DL = %5d",
                p.DC, p.CC, p.LUN, p.RN, p.BL, p.DL);
  return buf;
}

uint8_t MessageLink::ReceiveTraced() {
  const uint8_t b = link_.ReceiveByte();
  if (tap_) tap_->Received(b);
  if (Logging()) log_->AddLog(TraceLine('R', b));
  return b;
}

void MessageLink::GetCommandMessage() {
  if (tap_) tap_->MessageBegins();
  Log("Getting Command-Message");
  std::array<uint8_t, kPabSize> m;
  for (uint8_t& b : m)
    b = ReceiveTraced();
  pab_ = ReadPab(m);
  part_ = ReplyPart::lengthLow;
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

void MessageLink::SendOne(uint8_t b) {
  if (tap_) tap_->Sent(b);
  if (Logging()) log_->AddLog(TraceLine('S', b));
  link_.SendByte(b);
}

void MessageLink::SendReplyByte(uint8_t b) {
  switch (part_) {
    case ReplyPart::lengthLow:
      // Held until the high byte tells the whole length.
      lengthLow_ = b;
      part_ = ReplyPart::lengthHigh;
      return;
    case ReplyPart::lengthHigh:
      announced_ = static_cast<uint16_t>(lengthLow_ | b << 8);
      // With 300 bytes announced and BL 256, the length goes out as 00h 01h, 256 data bytes are
      // sent and the other 44 are swallowed.
      passed_ = std::min(announced_, pab_.BL);
      dataSeen_ = 0;
      SendOne(static_cast<uint8_t>(passed_ & 0xFF));
      SendOne(static_cast<uint8_t>(passed_ >> 8));
      // Judged by announced_, not passed_: with BL 0 the handler still delivers its data, which
      // must be counted off before the status byte.
      part_ = announced_ == 0 ? ReplyPart::status : ReplyPart::data;
      return;
    case ReplyPart::data:
      if (dataSeen_ < passed_) SendOne(b);
      if (++dataSeen_ == announced_) part_ = ReplyPart::status;
      return;
    case ReplyPart::status:
      part_ = ReplyPart::after;
      SendOne(b);
      return;
    case ReplyPart::after:
      SendOne(b);
      return;
  }
}

void MessageLink::SendTraced(uint8_t b) {
  SendReplyByte(b);
}

void MessageLink::SendWordTraced(uint16_t w) {
  SendReplyByte(static_cast<uint8_t>(w & 0xFF));
  SendReplyByte(static_cast<uint8_t>(w >> 8));
}

void MessageLink::ReplyOk() {
  ReplyStatus(status::kOk);
}

void MessageLink::ReplyStatus(uint8_t status) {
  SendWordTraced(0);
  SendTraced(status);
}

}  // namespace vexil
