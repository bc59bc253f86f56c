#include "dos/lbserv/line_options.h"

namespace vexil::lbserv {

std::optional<LineOptions> ParseLineOptions(const std::string& text, bool allowPause) {
  LineOptions options;
  if (text.empty()) return options;
  size_t at = 0;
  for (;;) {
    size_t comma = text.find(',', at);
    std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (item == "R=L") {
      options.lineEnd = "\r\n";
    } else if (item == "R=C") {
      options.lineEnd = "\r";
    } else if (item == "R=N") {
      options.lineEnd.clear();
    } else if (allowPause && item == "P=Y") {
      options.pause = true;
    } else if (allowPause && item == "P=N") {
      options.pause = false;
    } else {
      return std::nullopt;
    }
    if (comma == std::string::npos) return options;
    at = comma + 1;
  }
}

uint8_t CheckDeviceOpen(const Message& m, bool alreadyOpen) {
  if (alreadyOpen) return 5;
  if (m.Bl() < 4) return 12;
  const uint8_t mode = m.OpenMode();
  switch (mode & kModeMask) {
    case kModeInput:
      return 21;
    case 0:
      return 19;
    case kModeUpdate:
      return 22;
    default:
      break;
  }
  if (mode & kModeRelative) return 17;
  if (mode & kModeInternal) return 23;
  return 0;
}

}  // namespace vexil::lbserv
