// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/lbserv/prt.h"

namespace vexil::lbserv {

void PrinterDevice::Handle(Message& m) {
  switch (m.Cc()) {
    case command::kOpen:
      return Open(m);
    case command::kClose: {
      if (!IsOpen()) return m.Status(status::kNotOpen);
      bool ok = true;
      // With R=N the records carry no line end of their own, so the close ends the line, and the
      // zeroed count keeps the form feed below from following.
      if (options_.lineEnd.empty()) {
        ok = sink_.Write("\r\n");
        lineFeeds_ = 0;
      }
      // Ejects a page that has been started. Lines are counted only with kFlagTopOfForm set, so
      // without it no form feed is sent.
      if (lineFeeds_ != 0) ok = sink_.Write("\f") && ok;
      lineFeeds_ = 0;
      sink_.Close();
      flags_ &= static_cast<uint8_t>(~kFlagPrinterOpen);
      return m.Status(status::kOk);
    }
    case command::kWrite:
      return PrintRecord(m);
    case command::kEcho:
      return m.Status(status::kEcho);
    case command::kNoReply:
      return m.Status(kNoReplyStatus);
    case command::kCloseAll:
      CloseAll();
      return m.Status(kNoReplyStatus);
    default:
      return m.Status(status::kNotSupported);
  }
}

// Unlike kClose, this sends neither a final line end nor a form feed.
void PrinterDevice::CloseAll() {
  sink_.Close();
  flags_ &= static_cast<uint8_t>(~kFlagPrinterOpen);
}

// The port comparison comes before Ready because Ready opens the printer, which must not happen on
// the Linkbox's port. A printer number beyond the table has no address to compare and goes
// straight to Ready.
uint8_t PrinterDevice::Init() {
  if (setup_.noPrinter) return status::kPrinterOnLinkPort;
  if (!(flags_ & kFlagNoPortCheck) && setup_.prnNum < setup_.portTable.size() &&
      setup_.portTable[setup_.prnNum] == setup_.linkBase)
    return status::kPrinterOnLinkPort;
  return sink_.Ready() ? status::kOk : status::kIoError;
}

void PrinterDevice::Open(Message& m) {
  if (uint8_t st = CheckDeviceOpen(m, IsOpen())) return m.Status(st);
  std::optional<LineOptions> options = ParseLineOptions(m.OpenInfo().s, false);
  if (!options) return m.Status(status::kBadOptions);
  // Comes after the mode and option checks, so an open they refuse does not touch the printer.
  if (uint8_t st = Init()) return m.Status(st);
  options_ = *options;
  lineFeeds_ = 0;
  flags_ |= kFlagPrinterOpen;
  uint16_t recLen = m.OpenInfo().RecLen;
  m.OpenReply(recLen ? recLen : 80);
}

void PrinterDevice::PrintRecord(Message& m) {
  if (!IsOpen()) return m.Status(status::kNotOpen);
  std::string line = m.CText() + options_.lineEnd;
  std::string out;
  out.reserve(line.size() + 1);
  for (char c : line) {
    out += c;
    // The order of the tests matters: lineFeeds_ grows only for a line feed with the flag set. The
    // 60th line feed is followed by a form feed and the count starts again. Line feeds inside the
    // record's text count too, while R=C adds none.
    if (c == '\n' && (flags_ & kFlagTopOfForm) && ++lineFeeds_ == 60) {
      out += '\f';
      lineFeeds_ = 0;
    }
  }
  m.Status(sink_.Write(out) ? status::kOk : status::kIoError);
}

}  // namespace vexil::lbserv
