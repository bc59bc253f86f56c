#include "dos/lbserv/prt.h"

namespace vexil::lbserv {

void PrinterDevice::Handle(Message& m) {
  switch (m.Cc()) {
    case 0:
      return Open(m);
    case 1: {
      if (!IsOpen()) return m.Status(4);
      bool ok = true;
      if (options_.lineEnd.empty()) {
        ok = sink_.Write("\r\n");
        lineFeeds_ = 0;
      }
      if (lineFeeds_ != 0) ok = sink_.Write("\f") && ok;
      lineFeeds_ = 0;
      sink_.Close();
      flags_ &= static_cast<uint8_t>(~kFlagPrinterOpen);
      return m.Status(0);
    }
    case 4:
      return PrintRecord(m);
    case 10:
      return m.Status(10);
    case 254:
      return m.Status(kNoReply);
    case 255:
      CloseAll();
      return m.Status(kNoReply);
    default:
      return m.Status(13);
  }
}

void PrinterDevice::CloseAll() {
  sink_.Close();
  flags_ &= static_cast<uint8_t>(~kFlagPrinterOpen);
}

uint8_t PrinterDevice::Init() {
  if (setup_.noPrinter) return 80;
  if (!(flags_ & kFlagNoPortCheck) && setup_.prnNum < setup_.portTable.size() &&
      setup_.portTable[setup_.prnNum] == setup_.linkBase)
    return 80;
  return sink_.Ready() ? 0 : 6;
}

void PrinterDevice::Open(Message& m) {
  if (uint8_t status = CheckDeviceOpen(m, IsOpen())) return m.Status(status);
  std::optional<LineOptions> options = ParseLineOptions(m.OpenText(), false);
  if (!options) return m.Status(1);
  if (uint8_t status = Init()) return m.Status(status);
  options_ = *options;
  lineFeeds_ = 0;
  flags_ |= kFlagPrinterOpen;
  uint16_t recLen = m.OpenRecLen();
  m.OpenReply(recLen ? recLen : 80);
}

void PrinterDevice::PrintRecord(Message& m) {
  if (!IsOpen()) return m.Status(4);
  std::string line = m.CText() + options_.lineEnd;
  std::string out;
  out.reserve(line.size() + 1);
  for (char c : line) {
    out += c;
    if (c == '\n' && (flags_ & kFlagTopOfForm) && ++lineFeeds_ == 60) {
      out += '\f';
      lineFeeds_ = 0;
    }
  }
  m.Status(sink_.Write(out) ? 0 : 6);
}

}  // namespace vexil::lbserv
