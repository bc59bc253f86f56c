// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/port_factory.h"

#include <charconv>
#include <cstdlib>

#include "common/vexil/error.h"
#include "link/port_hw.h"
#include "link/port_socket.h"
#include "link/port_trace.h"

namespace vexil {

namespace {

// Takes the whole text as hexadecimal without a prefix: "378" gives 0x378, while "0x378" stops at
// the x and is refused. Zero and values above FFFF are refused too, and out is written on success
// alone.
bool Hex16(std::string_view s, uint16_t& out) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value == 0 || value > 0xFFFF)
    return false;
  out = static_cast<uint16_t>(value);
  return true;
}

// Decimal digits to the end of the text. Zero passes, so a caller that needs a positive time has
// to test for it, as ParsePortSpec does for deadline.
bool Millis(std::string_view s, SimTime& out) {
  unsigned long value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return false;
  // Beyond what SimTime holds the count would wrap to another, even a small, time.
  if (value > static_cast<unsigned long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(SimTime::max()).count()))
    return false;
  out = std::chrono::milliseconds(value);
  return true;
}

// Applies one KEY=VALUE to cfg. An option without "=" counts as a key with an empty value. A
// refused option may already have altered cfg, so after false the caller must not use it.
bool SimOption(std::string_view opt, SimConfig& cfg, bool& portsGiven, std::string& error) {
  const size_t eq = opt.find('=');
  const std::string_view key = opt.substr(0, eq);
  const std::string_view value = eq == std::string_view::npos ? "" : opt.substr(eq + 1);
  bool ok = true;
  if (key == "model") {
    ok = ParseModel(value, cfg.model);
  } else if (key == "linkbox") {
    uint16_t base = 0;
    if (value == "none") {
      // With no Linkbox and no ports option, the list of ports that ParsePortSpec derives comes
      // out empty.
      cfg.linkbox.reset();
    } else if ((ok = Hex16(value, base))) {
      cfg.linkbox = base;
    }
  } else if (key == "ports") {
    // The list is replaced, so of two ports options the later one holds.
    cfg.listedPorts.clear();
    portsGiven = true;
    size_t start = 0;
    // The test is <= so that an empty last item is still looked at: in "378+" start becomes 4, the
    // size of the text, and Hex16 refuses the empty item. "378+278" yields 378, then 278 from
    // start 4, then start 8 ends the loop.
    while (ok && start <= value.size()) {
      size_t plus = value.find('+', start);
      std::string_view item =
          value.substr(start, plus == std::string_view::npos ? plus : plus - start);
      uint16_t base = 0;
      ok = Hex16(item, base);
      if (ok) cfg.listedPorts.push_back(base);
      start = plus == std::string_view::npos ? value.size() + 1 : plus + 1;
    }
  } else if (key == "map") {
    ok = value == "standard" || value == "maker";
    // A refused word still sets the fallback value here and in the similar branches below; it is
    // ok that makes the parse fail.
    cfg.map = value == "maker" ? SimRegisterMap::maker : SimRegisterMap::standard;
  } else if (key == "convention") {
    ok = value == "any" || value == "desktop" || value == "dos";
    cfg.convention = value == "desktop" ? SimConvention::desktop
                     : value == "dos"   ? SimConvention::dos
                                        : SimConvention::any;
  } else if (key == "handheld") {
    ok = value == "0" || value == "1";
    cfg.handheld = value == "1";
  } else if (key == "busy") {
    ok = Millis(value, cfg.busyUntil);
  } else if (key == "patience") {
    ok = Millis(value, cfg.timing.patience);
  } else if (key == "fail") {
    // Digits alone and at most 11 of them, so the number fits an unsigned long long and stoull
    // cannot throw.
    ok = !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos &&
         value.size() < 12;
    if (ok) cfg.failAfter = std::stoull(std::string(value));
  } else if (key == "end") {
    ok = value == "poll" || value == "throw";
    cfg.throwWhenFinished = value == "throw";
  } else {
    error = "unknown sim option \"" + std::string(key) + "\"";
    return false;
  }
  if (!ok) error = "bad value for the sim option " + std::string(opt);
  return ok;
}

}  // namespace

// Splits at the first colon, so "tcp:localhost:4000" leaves "localhost:4000" whole as the target.
// spec is reset first and filled on the way; it is meaningful only when the result is true.
bool ParsePortSpec(std::string_view text, PortSpec& spec, std::string& error) {
  spec = PortSpec{};
  const size_t colon = text.find(':');
  const std::string_view head = text.substr(0, colon);
  const std::string_view rest = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  if (head == "ppdev" || head == "direct") {
    // The colon itself is refused, even with nothing after it.
    if (colon != std::string_view::npos) {
      error = "the backend " + std::string(head) + " takes no argument";
      return false;
    }
    spec.kind = head == "ppdev" ? PortSpec::Kind::ppdev : PortSpec::Kind::direct;
    return true;
  }
  const std::string_view name = head.substr(0, head.find(','));
  if (name == "socket" || name == "tcp") {
    if (rest.empty()) {
      error = "the backend " + std::string(name) + " needs " +
              (name == "socket" ? "a socket path" : "HOST:PORT");
      return false;
    }
    spec.kind = name == "socket" ? PortSpec::Kind::socket : PortSpec::Kind::tcp;
    spec.target = std::string(rest);
    // What is left is empty or starts with a comma, and each pass of the loop keeps it so.
    // ",deadline=500" loses its comma, gives the option "deadline=500" and leaves nothing.
    std::string_view opts = head.substr(name.size());
    while (!opts.empty()) {
      opts.remove_prefix(1);  // the comma
      const std::string_view opt = opts.substr(0, opts.find(','));
      opts.remove_prefix(opt.size());
      SimTime ms{};
      if (opt.rfind("deadline=", 0) != 0) {
        error = "unknown " + std::string(name) + " option \"" + std::string(opt) + "\"";
        return false;
      }
      // 9 is the length of "deadline=".
      if (!Millis(opt.substr(9), ms) || ms <= SimTime::zero() || ms > std::chrono::hours(1)) {
        error = "bad value for the " + std::string(name) + " option " + std::string(opt) +
                " (milliseconds, at most an hour)";
        return false;
      }
      spec.socketDeadline = std::chrono::duration_cast<std::chrono::milliseconds>(ms);
    }
    return true;
  }
  // The character after "sim" is checked so that a longer word starting with it is not taken for
  // this backend.
  if (head.substr(0, 3) == "sim" && (head.size() == 3 || head[3] == ',')) {
    spec.kind = PortSpec::Kind::sim;
    spec.target = std::string(rest);
    bool portsGiven = false;
    std::string_view opts = head.size() > 3 ? head.substr(4) : "";
    while (!opts.empty()) {
      const size_t comma = opts.find(',');
      if (!SimOption(opts.substr(0, comma), spec.sim, portsGiven, error)) return false;
      opts = comma == std::string_view::npos ? "" : opts.substr(comma + 1);
    }
    // Settled after all options are read, because linkbox may come anywhere among them.
    // "sim,linkbox=278" lists 278; an explicit ports list stays as given, even if it lacks the
    // Linkbox's base.
    if (!portsGiven) {
      spec.sim.listedPorts.clear();
      if (spec.sim.linkbox) spec.sim.listedPorts.push_back(*spec.sim.linkbox);
    }
    return true;
  }
  error = "unknown port backend \"" + std::string(text) +
          "\" (ppdev, direct, sim:SCRIPT, socket:PATH or tcp:HOST:PORT)";
  return false;
}

// Builds the layer without opening it and leaves choice empty; the overload that takes a setting
// fills it in.
PortHandle MakePortLayer(const PortSpec& spec) {
  PortHandle handle;
  switch (spec.kind) {
    case PortSpec::Kind::ppdev:
      handle.port = std::make_unique<PpdevPortIo>();
      break;
    case PortSpec::Kind::direct:
      handle.port = std::make_unique<DirectPortIo>();
      break;
    case PortSpec::Kind::sim: {
      auto sim = std::make_unique<SimBus>(spec.sim);
      if (!spec.target.empty()) {
        try {
          sim->Load(LoadSimScript(spec.target));
        } catch (const ScriptError& e) {
          // Turned into the general Error with the script's path in front, so callers handle one
          // type and the user sees which script failed.
          throw Error(spec.target + ": " + e.what());
        }
      }
      // Taken before the move empties sim. The object stays where it is on the heap, so the
      // pointer holds as long as the port layer that owns it.
      handle.sim = sim.get();
      handle.port = std::move(sim);
      break;
    }
    case PortSpec::Kind::socket:
      handle.port = std::make_unique<SocketPortIo>(SocketPortIo::Transport::unixStream, spec.target,
                                                   spec.socketDeadline);
      break;
    case PortSpec::Kind::tcp:
      handle.port = std::make_unique<SocketPortIo>(SocketPortIo::Transport::tcp, spec.target,
                                                   spec.socketDeadline);
      break;
  }
  // An empty variable counts as unset. The wrapper takes over the port built above, so this has to
  // follow the switch.
  if (const char* trace = std::getenv("VEXIL_SIM_TRACE"); trace && *trace)
    handle.port = std::make_unique<TracingPortIo>(std::move(handle.port), trace);
  return handle;
}

std::string PortChoice(std::string_view setting) {
  // An empty VEXIL_PORT does not override the setting.
  if (const char* env = std::getenv("VEXIL_PORT"); env && *env) return env;
  if (!setting.empty()) return std::string(setting);
  return "ppdev";
}

bool HardwareChoice(std::string_view choice) {
  PortSpec spec;
  std::string error;
  // The parse must succeed before kind is looked at: a fresh PortSpec already says ppdev, so a bad
  // text would otherwise pass for hardware.
  return ParsePortSpec(choice, spec, error) &&
         (spec.kind == PortSpec::Kind::ppdev || spec.kind == PortSpec::Kind::direct);
}

PortHandle MakePortLayer(std::string_view setting) {
  const std::string choice = PortChoice(setting);
  PortSpec spec;
  std::string error;
  if (!ParsePortSpec(choice, spec, error)) throw Error(error);
  PortHandle handle = MakePortLayer(spec);
  handle.choice = choice;
  return handle;
}

}  // namespace vexil
