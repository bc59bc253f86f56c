// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The port layer: the nine operations of the closed port driver the handhelds' PC side was built
// on, with the results the link relies on. Backends: ppdev, direct I/O, the simulated Slotbus and
// an outside peer over a socket (link/port_factory.h opens the one VEXIL_PORT or a setting asks
// for).

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "link/clock.h"

namespace vexil {

class PortIo {
 public:
  virtual ~PortIo() = default;

  virtual bool Open() = 0;  // false when unusable; Reason() tells why
  virtual bool IsOpen() const = 0;
  virtual void Close() = 0;
  virtual uint16_t NumPorts() = 0;            // parallel ports the system lists
  virtual void SelectPort(uint16_t n) = 0;    // n counted from 1
  virtual uint16_t SelectedBase() = 0;        // base address of the selected port
  virtual void AddNewLpt(uint16_t base) = 0;  // make an unlisted base accessible; result ignored
  // An access that fails (an adapter pulled out, a driver that refuses) throws PortFailed; it
  // never reads as a value.
  virtual uint8_t Read(uint16_t port) = 0;
  virtual void Write(uint16_t port, uint8_t value) = 0;
  // False when the layer cannot touch port at all (its reads are 0xFF, its writes go nowhere), so
  // that a test of the address need not wait for lines that cannot move.
  virtual bool Reaches(uint16_t port) const {
    (void)port;
    return true;
  }

  // The port layer's name for user-visible texts ("ppdev", "direct I/O", ...).
  virtual std::string Name() const = 0;
  // The operating system's reason for the last failure, empty when there is none.
  virtual std::string Reason() const = 0;
  // A caution the user should see even when the port works (empty: none).
  virtual std::string Warning() const { return {}; }
  // The time the port's peer runs on: real time for hardware, virtual time for simulated peers.
  virtual Clock& GetClock() = 0;

  // True once the port's peer has played its part: a simulated handheld at the end of its
  // script, a socket peer that hung up. Programs that serve until then poll it; hardware never
  // finishes.
  virtual bool PeerFinished() { return false; }
};

// A port layer over another one that passes every call on; wrappers override only what they
// add, so that a new operation of the interface reaches the inner port through all of them.
class ForwardingPortIo : public PortIo {
 public:
  explicit ForwardingPortIo(PortIo& inner) : inner_(inner) {}

  bool Open() override { return inner_.Open(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  void Close() override { inner_.Close(); }
  uint16_t NumPorts() override { return inner_.NumPorts(); }
  void SelectPort(uint16_t n) override { inner_.SelectPort(n); }
  uint16_t SelectedBase() override { return inner_.SelectedBase(); }
  void AddNewLpt(uint16_t base) override { inner_.AddNewLpt(base); }
  uint8_t Read(uint16_t port) override { return inner_.Read(port); }
  void Write(uint16_t port, uint8_t value) override { inner_.Write(port, value); }
  bool Reaches(uint16_t port) const override { return inner_.Reaches(port); }
  std::string Name() const override { return inner_.Name(); }
  std::string Reason() const override { return inner_.Reason(); }
  std::string Warning() const override { return inner_.Warning(); }
  Clock& GetClock() override { return inner_.GetClock(); }
  bool PeerFinished() override { return inner_.PeerFinished(); }

 protected:
  PortIo& inner_;
};

// The port's peer is gone: a socket peer hung up or answered nonsense, or a simulated handheld
// that was asked to end the run has played its script. Deliberately not a vexil::Error, so that
// the service loop's recovery does not swallow it and the program can end.
class PortGone : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An access of the port itself failed: the Linkbox is lost until it is detected again.
class PortFailed : public PortGone {
 public:
  using PortGone::PortGone;
};

}  // namespace vexil
