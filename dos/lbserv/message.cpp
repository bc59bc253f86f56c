// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/lbserv/message.h"

#include <algorithm>

namespace vexil::lbserv {

// DL is a 16-bit count and can claim up to 65535 bytes, more than the buffer holds, hence the cap.
TInfo Message::OpenInfo() const {
  const size_t dl = std::min<size_t>(Dl(), kMaxDataLength);
  return ReadOpenInfo(std::span<const uint8_t>(dataBuf.data(), dl));
}

std::string Message::CText(size_t from) const {
  size_t dl = std::min<size_t>(Dl(), kMaxDataLength);
  std::string s;
  for (size_t i = from; i < dl && dataBuf[i] != 0; ++i)
    s += static_cast<char>(dataBuf[i]);
  return s;
}

// Overwrites the start of dataBuf, so a handler has to take the name, mode and options out before
// calling this.
void Message::OpenReply(uint16_t recLen) {
  const auto data = OpenReplyData(recLen);
  std::copy(data.begin(), data.end(), dataBuf.begin());
  returnData = data.size();
  returnStatus = status::kOk;
}

}  // namespace vexil::lbserv
