#pragma once
// The termios backend's translation of line settings, apart so that it can be checked against
// what the settings ask for: a pseudo-terminal (the tests' stand-in line) keeps 8 data bits and
// no parity whatever it is given.

#include <termios.h>

#include <string>

#include "server/serial/serial_port.h"

namespace vexil {

// Puts s into t (the port's current settings), raw, without a receive time-out. customRate: the
// baud rate has no constant and is set afterwards (SetAnySpeed). False with a reason for a
// setting this system cannot make.
bool MakeTermios(const LineSettings& s, termios& t, bool& customRate, std::string& reason);

}  // namespace vexil
