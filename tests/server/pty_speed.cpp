// SPDX-License-Identifier: GPL-3.0-or-later
#include "pty_speed.h"

// The kernel's own terminal structure: it cannot share a file with the C library's <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace vexil::test {

int OutputSpeed(int fd) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return -1;
  return static_cast<int>(t.c_ospeed);
}

}  // namespace vexil::test
