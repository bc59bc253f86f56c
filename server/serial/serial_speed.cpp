// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/serial/serial_speed.h"

#include <cerrno>

#ifdef __linux__
// The kernel's own terminal structure: it cannot share a file with the C library's <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>
#endif

namespace vexil {

int SetAnySpeed(int fd, int baud) {
#if defined(__linux__) && defined(BOTHER)
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return -1;
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = static_cast<speed_t>(baud);
  t.c_ospeed = static_cast<speed_t>(baud);
  if (ioctl(fd, TCSETS2, &t) != 0) return -1;
  if (ioctl(fd, TCGETS2, &t) != 0) return -1;
  return static_cast<int>(t.c_ospeed);
#else
  (void)fd;
  (void)baud;
  errno = EINVAL;
  return -1;
#endif
}

}  // namespace vexil
