// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/lbserv/line_options.h"

namespace vexil::lbserv {

// "R=C,P=Y" is cut at the comma into "R=C" and "P=Y"; when an option is repeated the last one
// counts. A trailing comma leaves an empty last item, which matches nothing and so refuses the
// whole text.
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
  if (alreadyOpen) return status::kAlreadyOpen;
  // The open reply is 4 bytes long, so a smaller BL could not take it.
  if (m.Bl() < 4) return status::kSizeError;
  const uint8_t mode = m.OpenInfo().Mode;
  switch (mode & mode::kAccessMask) {
    case mode::kInput:
      return status::kInputUnsupported;
    case mode::kAppend:
      return status::kModeZero;
    case mode::kUpdate:
      return status::kUpdateUnsupported;
    default:
      break;
  }
  // Only output access comes this far; the other three access modes have returned above.
  if (mode & mode::kRelative) return status::kRelativeUnsupported;
  if (mode & mode::kInternal) return status::kInternalUnsupported;
  return status::kOk;
}

}  // namespace vexil::lbserv
