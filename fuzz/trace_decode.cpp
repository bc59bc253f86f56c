// The bus trace and recording decoder on arbitrary text: every exchange it finds is written in
// each of its forms; nothing may crash, hang or read past the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/bus_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vexil::CommandNamer namer;
  for (const vexil::BusExchange& x : vexil::DecodeTraceFile(text)) {
    const std::string command = namer.Name(x);
    (void)vexil::ExchangeText(x, command, vexil::StatusWords::textMode);
    (void)vexil::ExchangeCsvRow(x, command, vexil::StatusWords::desktop);
    (void)vexil::ExchangeJson(x, command, vexil::StatusWords::desktop);
    (void)vexil::ExchangeSim(x);
    (void)vexil::IsFailure(x);
  }
  (void)vexil::LastExchangesText(text, 3);
  return 0;
}
