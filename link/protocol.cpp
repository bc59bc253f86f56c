// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/protocol.h"

namespace vexil {
namespace {

// Converts the command message and the data of an open between structs and the bytes on the bus,
// with words low byte first. Word and PutWord fix that order, except in WriteOpenInfo, which
// splits its word itself.
uint16_t Word(uint8_t low, uint8_t high) {
  return static_cast<uint16_t>(low | high << 8);
}

void PutWord(uint8_t* at, uint16_t w) {
  at[0] = static_cast<uint8_t>(w & 0xFF);
  at[1] = static_cast<uint8_t>(w >> 8);
}

}  // namespace

PAB ReadPab(std::span<const uint8_t, kPabSize> b) {
  PAB p;
  p.DC = b[0];
  p.CC = b[1];
  p.LUN = b[2];
  p.RN = Word(b[3], b[4]);
  p.BL = Word(b[5], b[6]);
  p.DL = Word(b[7], b[8]);
  return p;
}

std::array<uint8_t, kPabSize> WritePab(const PAB& p) {
  std::array<uint8_t, kPabSize> b{p.DC, p.CC, p.LUN};
  PutWord(&b[3], p.RN);
  PutWord(&b[5], p.BL);
  PutWord(&b[7], p.DL);
  return b;
}

TInfo ReadOpenInfo(std::span<const uint8_t> data) {
  TInfo info;
  // Indexes past the end read as 0, so short data needs no case of its own: the hex bytes 50 00
  // give RecLen 80, Mode 0 and no name.
  const auto at = [&](size_t i) -> uint8_t { return i < data.size() ? data[i] : 0; };
  info.RecLen = Word(at(0), at(1));
  info.Mode = at(2);
  if (data.size() > 3) info.s.assign(data.begin() + 3, data.end());
  return info;
}

std::vector<uint8_t> WriteOpenInfo(const TInfo& info) {
  std::vector<uint8_t> data;
  data.reserve(3 + info.s.size());
  data.push_back(static_cast<uint8_t>(info.RecLen & 0xFF));
  data.push_back(static_cast<uint8_t>(info.RecLen >> 8));
  data.push_back(info.Mode);
  for (char c : info.s)
    data.push_back(static_cast<uint8_t>(c));
  return data;
}

std::array<uint8_t, 4> OpenReplyData(uint16_t recLen, uint16_t second) {
  std::array<uint8_t, 4> b{};
  PutWord(&b[0], recLen);
  PutWord(&b[2], second);
  return b;
}

}  // namespace vexil
