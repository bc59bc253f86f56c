// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The option text of a screen or printer open, and the open checks the two devices share.

#include <cstdint>
#include <optional>
#include <string>

#include "dos/lbserv/message.h"

namespace vexil::lbserv {

struct LineOptions {
  std::string lineEnd = "\r\n";  // R=L; R=C gives CR, R=N nothing
  bool pause = false;            // P=Y: wait for a key after every 24 lines
};

// Items of exactly three characters (letter, "=", value) separated by commas; P= only when
// allowPause. nullopt when the text is not recognised.
std::optional<LineOptions> ParseLineOptions(const std::string& text, bool allowPause);

// The checks of a screen or printer open before its options: 0 when they pass, else the status.
uint8_t CheckDeviceOpen(const Message& m, bool alreadyOpen);

}  // namespace vexil::lbserv
