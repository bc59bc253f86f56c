// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Building command messages for the text-mode servers' device tests.

#include <cstdint>
#include <string>
#include <vector>

#include "dos/lbserv/message.h"

namespace vexil::lbserv::test {

inline Message Msg(uint8_t dc, uint8_t cc, uint8_t lun, uint16_t bl, const std::string& data = {}) {
  Message m;
  m.pab = PAB{dc, cc, lun, 0, bl, static_cast<uint16_t>(data.size())};
  std::copy(data.begin(), data.end(), m.dataBuf.begin());
  m.dataBuf[data.size()] = 0;
  return m;
}

// Open data: record length, mode byte, then the name or option text.
inline std::string OpenData(uint16_t recLen, uint8_t mode, const std::string& text) {
  const std::vector<uint8_t> d = WriteOpenInfo(TInfo{recLen, mode, text});
  return std::string(d.begin(), d.end());
}

inline std::string ReplyData(const Message& m) {
  return std::string(m.dataBuf.begin(), m.dataBuf.begin() + m.returnData);
}

inline uint16_t OpenRecLen(const Message& m) {
  return static_cast<uint16_t>(m.dataBuf[0] | m.dataBuf[1] << 8);
}

}  // namespace vexil::lbserv::test
