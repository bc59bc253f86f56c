// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Baud rates outside the system's table of rate constants, where the kernel takes any rate.

namespace vexil {

// Sets both speeds of the open terminal fd to baud; the rate the driver then reports (it may
// round to what its clock can divide), or -1 when the system or the driver refuses (errno set).
int SetAnySpeed(int fd, int baud);

}  // namespace vexil
