// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vexil::test {

// The output speed of the terminal fd in baud, also for a rate the C library has no constant for.
int OutputSpeed(int fd);

}  // namespace vexil::test
