#include "dos/lbserv/message.h"

#include <algorithm>

namespace vexil::lbserv {

std::string Message::OpenText() const {
  size_t dl = std::min<size_t>(Dl(), kMaxDataLength);
  if (dl <= 3) return {};
  return std::string(dataBuf.begin() + 3, dataBuf.begin() + static_cast<std::ptrdiff_t>(dl));
}

std::string Message::CText(size_t from) const {
  size_t dl = std::min<size_t>(Dl(), kMaxDataLength);
  std::string s;
  for (size_t i = from; i < dl && dataBuf[i] != 0; ++i)
    s += static_cast<char>(dataBuf[i]);
  return s;
}

void Message::OpenReply(uint16_t recLen) {
  dataBuf[0] = static_cast<uint8_t>(recLen & 0xFF);
  dataBuf[1] = static_cast<uint8_t>(recLen >> 8);
  dataBuf[2] = 0;
  dataBuf[3] = 0;
  returnData = 4;
  returnStatus = 0;
}

}  // namespace vexil::lbserv
