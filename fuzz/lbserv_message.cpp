// SPDX-License-Identifier: GPL-3.0-or-later
// The text-mode servers' parsers of outside input: configuration file lines, the option text of
// a screen or printer open, and command messages to every device handler.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dos/lbserv/config.h"
#include "dos/lbserv/disk.h"
#include "dos/lbserv/line_options.h"
#include "dos/lbserv/mini_disk.h"
#include "dos/lbserv/prt.h"
#include "dos/lbserv/terminal.h"
#include "dos/lbserv/video.h"

using namespace vexil::lbserv;

namespace {

// Members are initialised in the order they are declared, and the constructor body runs after all
// of them. So out and in are open before display and keyboard take them, and dir has its value
// before the folder is made and entered.
struct World {
  World() {
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    setenv("VEXIL_PRN0", "/dev/null", 1);
  }
  ~World() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // The process id keeps fuzzers that run side by side out of each other's folder, which the
  // destructor deletes.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("lbserv-fuzz-" + std::to_string(getpid()));
  int out = ::open("/dev/null", O_WRONLY);
  int in = ::open("/dev/null", O_RDONLY);
  Display display{out};
  Keyboard keyboard{in};
  // One variable is handed to all five devices, so it must be declared ahead of them.
  uint8_t flags = kFlagTopOfForm;
  DiskDevice disk{flags};
  MiniDiskDevice mini{flags};
  ScreenDevice screen{display, keyboard, flags, false};
  ScreenDevice miniScreen{display, keyboard, flags, true};
  PrinterDevice printer{flags, {0, 0x278, {0x378}, false}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input and kept until exit: what one message leaves in a device is still
  // there for the next.
  static World world;
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The results are dropped here; these parsers only have to get through any text.
  for (const std::string& line : ReadConfigLines(text))
    SplitWords(line);
  ParseLineOptions(text, true);

  if (size < 9) return 0;
  Message m;
  m.pab = vexil::ReadPab(std::span<const uint8_t, vexil::kPabSize>(data, vexil::kPabSize));
  // DL is set to the bytes really present, whatever the input claims: 30 bytes give 21.
  size_t dl = std::min<size_t>({size - 9, kMaxDataLength});
  m.pab.DL = static_cast<uint16_t>(dl);
  std::copy(data + 9, data + 9 + dl, m.dataBuf.begin());
  // dl can equal kMaxDataLength, so dataBuf must hold at least one byte more.
  m.dataBuf[dl] = 0;
  // Names stay inside the fuzzer's own folder.
  if (m.CText().find('/') != std::string::npos || m.CText(3).find('/') != std::string::npos)
    return 0;
  // The input's own DC picks the handler: 13 % 6 is 1, the disk with kData. The screens and the
  // printer get DC unchanged.
  switch (m.Dc() % 6) {
    case 0:
      m.pab.DC = vexil::device::kProgram;
      world.disk.Handle(m);
      break;
    case 1:
      m.pab.DC = vexil::device::kData;
      world.disk.Handle(m);
      break;
    case 2:
      m.pab.DC = m.Dc() & 1 ? vexil::device::kProgram : vexil::device::kData;
      world.mini.Handle(m);
      break;
    case 3:
      world.screen.Handle(m);
      break;
    case 4:
      world.miniScreen.Handle(m);
      break;
    default:
      world.printer.Handle(m);
      break;
  }
  // A reply longer than its buffer would have a sender read past the end, so it counts as a crash.
  if (m.returnData > kDataBufSize) std::abort();
  return 0;
}
