// SPDX-License-Identifier: GPL-3.0-or-later
// The bus trace and recording decoder on arbitrary text: every exchange it finds, read as a
// trace and as a recording, is written in each of its forms; nothing may crash, hang or read
// past the bytes, and the text form stays one line of visible characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "server/bus_decoder.h"

namespace {

void WriteAll(const std::vector<vexil::BusExchange>& all) {
  using namespace vexil;
  CommandNamer namer;
  for (const BusExchange& x : all) {
    const std::string command = namer.Name(x);
    (void)Matches(x, ExchangeFilter{x.received.empty() ? 0 : x.received[0], 0});
    for (const StatusWords words : {StatusWords::desktop, StatusWords::textMode}) {
      for (const char c : ExchangeText(x, command, words))
        if (c < 0x20 || c >= 0x7F) std::abort();
      (void)ExchangeCsvRow(x, command, words);
      (void)ExchangeJson(x, command, words);
    }
    (void)ExchangeSim(x);
    (void)IsFailure(x);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexil;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  WriteAll(DecodeBusLog(text));
  WriteAll(DecodeRecording(text));
  (void)LastExchangesText(text, 3);
  return 0;
}
