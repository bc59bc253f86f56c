// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The termios backend's translation of line settings, apart so that it can be checked against
// what the settings ask for: a pseudo-terminal (the tests' stand-in line) keeps 8 data bits and
// no parity whatever it is given.

#include <termios.h>

#include <string>
#include <vector>

#include "server/serial/serial_port.h"

namespace vexil {

// Puts s into t (the port's current settings), raw, without a receive time-out. customRate: the
// baud rate has no constant and is set afterwards (SetAnySpeed). False with a reason for a
// setting this system cannot make.
bool MakeTermios(const LineSettings& s, termios& t, bool& customRate, std::string& reason);

// One line setting as the user reads it: "7 data bits", "even parity", "2 stop bits",
// "RTS/CTS flow control".
enum class LineSetting { dataBits, parity, stopBits, flow };
std::string DescribeSetting(const LineSettings& s, LineSetting which);
// Several of them joined: "7 data bits and even parity".
std::string DescribeSettings(const LineSettings& s, const std::vector<LineSetting>& which);

}  // namespace vexil
