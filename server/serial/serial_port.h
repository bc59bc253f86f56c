// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A serial port of the PC, as the serial device (70) drives it: opened by its device path with
// its line settings, written a block at a time and read a byte at a time with a time-out. The
// backend for POSIX systems is server/serial/serial_termios.h; the device only sees this interface.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vexil {

enum class Parity { none, even, odd, mark, space };
enum class StopBits { one, onePointFive, two };
enum class FlowControl { none, software, hardware };  // software: XON/XOFF; hardware: RTS/CTS

struct LineSettings {
  int baud = 19200;
  int dataBits = 8;  // 5 to 8
  StopBits stopBits = StopBits::one;
  Parity parity = Parity::none;
  FlowControl flow = FlowControl::hardware;
};

// The port's time-outs, here and nowhere else.
//
// A byte read waits at most ReadByteTimeout for a byte that has not arrived yet: long enough that
// a line still arriving is not cut between two of its characters (USB adapters hand bytes over
// in bursts some milliseconds apart), short enough that a read of a quiet line does not keep
// the handheld waiting. A write may take WriteTimeout before it counts as failed: flow control
// can hold the output back indefinitely.
std::chrono::milliseconds CharacterTime(int baud);  // one character of up to 12 bits
inline std::chrono::milliseconds ReadByteTimeout(int baud) {
  return std::chrono::milliseconds(100) + 2 * CharacterTime(baud);
}
inline std::chrono::milliseconds WriteTimeout(int baud, size_t bytes) {
  return std::chrono::milliseconds(1000) + static_cast<int>(2 * bytes) * CharacterTime(baud);
}
// How often a read that waits for its first byte without a limit looks at the bus.
inline constexpr std::chrono::milliseconds kFirstBytePoll{5};

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Opens the port at path with settings (closing one that is open first); false when the port
  // is missing, busy, or refuses a setting, with the reason in Reason(). A virtual port (a
  // pseudo-terminal) opens with what it takes; Ignored() names the rest.
  virtual bool Open(const std::string& path, const LineSettings& settings) = 0;
  // The settings the open virtual port does not carry ("7 data bits and even parity"); empty
  // when it carries them all.
  virtual std::string Ignored() const = 0;
  // True once the other side has hung up (a pseudo-terminal's other end closed, an adapter
  // pulled out): nothing more comes or goes until the port is opened again.
  virtual bool HungUp() const = 0;
  virtual bool IsOpen() const = 0;
  virtual void Close() = 0;
  // Drops what was received and not read yet, and what was written and not sent yet.
  virtual void ClearBuffers() = 0;
  // Sends bytes and waits until they have left; false (with Reason()) when that did not happen
  // within WriteTimeout.
  virtual bool Write(std::span<const uint8_t> bytes) = 0;
  // The next received byte, waiting at most timeout for it; nothing when none came.
  virtual std::optional<uint8_t> ReadByte(std::chrono::milliseconds timeout) = 0;
  virtual std::string Reason() const = 0;
};

// The system's serial port backend.
std::unique_ptr<SerialPort> MakeSerialPort();

}  // namespace vexil
