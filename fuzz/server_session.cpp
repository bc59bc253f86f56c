// SPDX-License-Identifier: GPL-3.0-or-later
// A whole session against the server with every device this build has: whatever the handheld
// sends, in whatever order, every exchange ends and the server keeps serving.
//
// Input: up to 8 exchanges one after another (a short session runs many more times a second), each
// a 9-byte header (DC, CC, LUN, RN, BL, the number of data bytes that follow, a flag byte) and its
// data. A DC byte below 16 picks one of the served devices (kServed), so that mutations, which make
// small bytes often, mostly reach a device; the bus-wide device 0, whose messages the simulated
// handheld waits out to its patience, is one of sixteen. Flag bit 7: the handheld drops BAV after
// (flags & 0x3F) + 1 bytes; bit 6: it drops while holding a nibble.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "link/protocol.h"
#include "link/sim_bus.h"
#include "server/headless_host.h"
#include "server/peripheral_server.h"

namespace {

// The session's folder: in memory where the system offers it, since every save creates, renames
// and deletes files; emptied before each input, so that a run neither depends on the ones before
// it nor slows down as the fuzzer's files pile up.
class SessionFolder {
 public:
  SessionFolder() {
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path parent =
        std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
    std::string pattern = (parent / "vexil-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
    // Every name made in the folder shows as an event here (a file in a new subfolder too: the
    // subfolder is new), so that most inputs, which leave nothing, cost one read instead of a
    // listing under the sanitizer's allocator.
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    Watch();
  }
  ~SessionFolder() {
    if (watch_ >= 0) ::close(watch_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& Emptied() {
    if (!Changed()) return path_;
    std::error_code ec;
    // A directory command may have removed the folder itself.
    if (std::filesystem::create_directory(path_, ec)) Watch();
    for (std::filesystem::directory_iterator it(path_, ec), end; !ec && it != end;
         it.increment(ec)) {
      std::error_code ignored;
      std::filesystem::remove_all(it->path(), ignored);
    }
    return path_;
  }

 private:
  void Watch() {
    if (watch_ >= 0 && ::inotify_add_watch(watch_, path_.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
      ::close(watch_);
      watch_ = -1;
    }
  }

  bool Changed() {
    if (watch_ < 0) return true;
    bool changed = false;
    alignas(inotify_event) char events[4096];
    while (::read(watch_, events, sizeof events) > 0)
      changed = true;  // an overflow counts too
    return changed;
  }

  std::filesystem::path path_;
  int watch_ = -1;
};

constexpr uint8_t kServed[16] = {
    vexil::device::kProgram, vexil::device::kData,     vexil::device::kProgramRead,
    vexil::device::kPr510,   vexil::device::kPrinter,  vexil::device::kTrace,
    vexil::device::kScreen,  vexil::device::kTimer,    vexil::device::kSerial,
    vexil::device::kClock,   vexil::device::kCloseAll, vexil::device::kBus,
    vexil::device::kProgram, vexil::device::kData,     vexil::device::kProgram,
    vexil::device::kData};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexil::SimConfig config;
  config.convention = vexil::SimConvention::desktop;
  config.throwWhenFinished = true;
  config.recordHistory = false;
  config.timing.patience = std::chrono::milliseconds(5);
  vexil::SimBus sim(config);
  size_t at = 0;
  for (int count = 0; count < 8 && at + 9 <= size; ++count) {
    vexil::SimExchange e;
    e.dc = data[at] < 16 ? kServed[data[at]] : data[at];
    e.cc = data[at + 1];
    e.lun = data[at + 2];
    e.rn = static_cast<uint16_t>(data[at + 3] | data[at + 4] << 8);
    e.bl = static_cast<uint16_t>(data[at + 5] | data[at + 6] << 8);
    const size_t length = data[at + 7];
    const uint8_t flags = data[at + 8];
    at += 9;
    const size_t end = std::min(size, at + length);
    e.data.assign(data + at, data + end);
    // The disk device takes paths and directory commands from the handheld: keep every name
    // inside the session's folder (no separators, no "..") so that no run touches other files.
    for (size_t i = 0; i < e.data.size(); ++i) {
      uint8_t& b = e.data[i];
      if (b == '/' || b == '\\' || (b == '.' && i > 0 && e.data[i - 1] == '.')) b = '_';
    }
    at = end;
    if (flags & 0x80) e.dropAfterNibbles = 2u * ((flags & 0x3Fu) + 1u);
    e.dropWhileHolding = (flags & 0x40) != 0;
    sim.Queue(e);
  }
  sim.Open();
  vexil::BusLink link(sim);
  link.SetBase(0x378);
  std::ostringstream console, status;
  vexil::HeadlessHost host(console, status);
  vexil::ProgramOptions options;
  vexil::ServerSetup setup;
  static SessionFolder folder;
  setup.dir = folder.Emptied();
  setup.loop.raisePriority = false;
  auto server = vexil::BuildServer(link, host, options, setup);
  // The loop on this thread; it ends when the handheld has played its part.
  server->Proc().Execute({});
  server->CloseAllDevices();
  return 0;
}
