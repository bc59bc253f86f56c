// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/serial/serial_options.h"

#include <optional>
#include <vector>

namespace vexil {
namespace {

// Turns the option text of an open into port name, line settings and read and write modes, and a
// port name into a device path. The text is first cut into views, which Value then searches once
// per option letter, so the caller's text must outlive the parse. Nothing here reports an error: a
// bad value falls back to a default, and a bad port name shows up only as an empty path.
constexpr int kBaudRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                              19200, 38400, 56000, 57600, 115200, 128000, 256000};

bool AllDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Options are separated by "."; the one exception is a stop-bit value of 1.5, whose "." would
// otherwise cut it.
std::vector<std::string_view> SplitOptions(std::string_view text) {
  std::vector<std::string_view> items;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find('.', start);
    const std::string_view item =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // "S=1.5" arrives as "S=1" and "5"; the view is widened over the source text to cover the dot
    // again. A "5" after anything else stays an item of its own.
    if (item == "5" && !items.empty() && items.back() == "S=1") {
      const size_t at = static_cast<size_t>(items.back().data() - text.data());
      items.back() = text.substr(at, 5);
    } else {
      items.push_back(item);
    }
    if (dot == std::string_view::npos) return items;
    start = dot + 1;
  }
}

// The value of option letter, the first time it is given with a value.
std::optional<std::string_view> Value(const std::vector<std::string_view>& items, char letter) {
  for (std::string_view item : items) {
    // An item such as "P=" counts as not given, so callers may read the first character of a value
    // unchecked.
    if (item.size() > 2 && item[0] == letter && item[1] == '=') return item.substr(2);
  }
  return std::nullopt;
}

int Number(std::string_view s, int fallback) {
  // Five digits at most keep stoi from overflowing; "70000" passes here and falls back at the
  // range check below.
  if (!AllDigits(s) || s.size() > 5) return fallback;
  const int v = std::stoi(std::string(s));
  return v <= 65535 ? v : fallback;
}

}  // namespace

SerialOpenOptions ParseSerialOptions(std::string_view text, std::string_view defaultPort) {
  const std::vector<std::string_view> items = SplitOptions(text);
  SerialOpenOptions o;
  o.portName = "COM" + std::string(Value(items, '#').value_or(defaultPort));
  if (auto b = Value(items, 'B')) {
    // Without B the default of LineSettings stays; a B with a rate not in the table gives 9600.
    o.line.baud = 9600;
    for (int rate : kBaudRates)
      if (std::to_string(rate) == *b) o.line.baud = rate;
  }
  if (auto d = Value(items, 'D')) {
    const int v = Number(*d, 8);
    // The length check turns down "07", which Number reads as 7.
    o.line.dataBits = v >= 5 && v <= 8 && d->size() == 1 ? v : 8;
  }
  if (auto s = Value(items, 'S')) {
    o.line.stopBits = *s == "2"     ? StopBits::two
                      : *s == "1.5" ? StopBits::onePointFive
                                    : StopBits::one;
  }
  if (auto p = Value(items, 'P')) {
    switch ((*p)[0]) {
      case 'E':
        o.line.parity = Parity::even;
        break;
      case 'O':
        o.line.parity = Parity::odd;
        break;
      case 'M':
        o.line.parity = Parity::mark;
        break;
      case 'S':
        o.line.parity = Parity::space;
        break;
      default:
        break;
    }
  }
  if (auto h = Value(items, 'H')) {
    // An unknown letter means hardware flow control, the same as no H at all.
    o.line.flow = (*h)[0] == 'N'   ? FlowControl::none
                  : (*h)[0] == 'X' ? FlowControl::software
                                   : FlowControl::hardware;
  }
  if (auto t = Value(items, 'T')) {
    switch ((*t)[0]) {
      case 'C':
        o.readMode = SerialReadMode::characters;
        break;
      case 'R':
        o.readMode = SerialReadMode::records;
        break;
      case 'W':
        o.readMode = SerialReadMode::wait;
        break;
      default:
        break;
    }
  }
  if (auto r = Value(items, 'R')) {
    if ((*r)[0] == 'N') o.lineEnd = SerialLineEnd::none;
    if ((*r)[0] == 'C') o.lineEnd = SerialLineEnd::cr;
  }
  if (auto n = Value(items, 'N')) o.nullCount = Number(*n, 0);
  return o;
}

std::string SerialDevicePath(const ProgramOptions& options, std::string_view portName) {
  // The length is tested first, so index 3 exists; "COM10" fails here. The digit range keeps n - 1
  // within 0 to 8.
  if (portName.size() != 4 || portName.substr(0, 3) != "COM" || portName[3] < '1' ||
      portName[3] > '9')
    return {};
  const int n = portName[3] - '0';
  const std::string& own = options.comDevices[static_cast<size_t>(n - 1)];
  if (!own.empty()) return own;
  return n <= 4 ? "/dev/ttyS" + std::to_string(n - 1) : "/dev/ttyUSB" + std::to_string(n - 5);
}

}  // namespace vexil
