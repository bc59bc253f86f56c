#include "dos/lbserv/server.h"

#include <fcntl.h>
#include <unistd.h>

namespace vexil::lbserv {

bool AppendSnapshot(const ScreenModel& screen, const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string out;
  for (int row = 0; row < ScreenModel::kRows; ++row) {
    for (int col = 0; col < screen.Cols(); ++col)
      out += static_cast<char>(screen.At(0, row, col).ch);
    out += '\n';
  }
  out.append(static_cast<size_t>(screen.Cols()), '\xFE');
  out += '\n';
  bool ok = ::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
  return ::close(fd) == 0 && ok;
}

Server::Server(PortIo& port, Display& display, Keyboard& keyboard, ServerConfig config)
    : config_(std::move(config)),
      display_(display),
      keyboard_(keyboard),
      flags_(config_.settings.flags),
      bus_(port, config_.settings.kind, config_.settings.dataLatch, config_.pacing,
           config_.passTime),
      disk_(flags_),
      miniDisk_(flags_),
      screen_(display, keyboard, flags_, config_.variant == Variant::lbmini),
      printer_(flags_, config_.printer) {
  bus_.SetStopCheck([this] { return quit_ || (stopCheck_ && stopCheck_()); });
  if (config_.variant == Variant::lbmini) {
    bus_.SetIdleHook([this](uint64_t reads) { LookAtKeyboard(reads); });
  }
}

bool Server::Served(uint8_t dc) const {
  switch (dc) {
    case 0:
    case 45:
    case 100:
    case 101:
    case 253:
      return true;
    case 14:
      return config_.variant != Variant::lbservqx;
    default:
      return false;
  }
}

void Server::LookAtKeyboard(uint64_t reads) {
  if (reads % 400 == 0) HandleKey(keyboard_.EventKey());
}

void Server::HandleKey(int key) {
  if (key == kKeyEscape) quit_ = true;
  if (key == kKeyPageDown && config_.variant == Variant::lbmini)
    AppendSnapshot(display_.Model(), config_.snapshotFile);
}

bool Server::ReadPab() {
  for (size_t i = 1; i < msg_.pab.size(); ++i) {
    int b = bus_.Rcv();
    if (b == Sbus::kBavLost) return false;
    msg_.pab[i] = static_cast<uint8_t>(b);
  }
  return true;
}

bool Server::ReadMsg() {
  const size_t dl = msg_.Dl();
  // A message longer than the buffer is refused unread and unanswered.
  if (dl > kMaxDataLength) return false;
  for (size_t i = 0; i < dl; ++i) {
    int b = bus_.Rcv();
    if (b == Sbus::kBavLost) return false;
    msg_.dataBuf[i] = static_cast<uint8_t>(b);
  }
  msg_.dataBuf[dl] = 0;
  return true;
}

void Server::CloseOpenDevices() {
  if (flags_ & kFlagFilesOpen) {
    disk_.CloseAll();
    miniDisk_.CloseAll();
  }
  if (flags_ & kFlagScreenOpen) screen_.CloseAll();
  if (flags_ & kFlagPrinterOpen) printer_.CloseAll();
}

bool Server::HandleCmd() {
  msg_.returnData = 0;
  msg_.returnStatus = 0;
  const bool mini = config_.variant == Variant::lbmini;
  switch (msg_.Dc()) {
    case 0:
      if (msg_.Cc() == 255) {
        CloseOpenDevices();
        bus_.HskIrel();
      } else {
        bus_.InhibitHsk();
      }
      return false;
    case 253:
      CloseOpenDevices();
      display_.BlockCursor();
      bus_.InhibitHsk();
      display_.SetTextMode();
      display_.Clear();
      return true;
    case 14:
      printer_.Handle(msg_);
      break;
    case 45:
      screen_.Handle(msg_);
      break;
    default:
      if (mini) {
        miniDisk_.Handle(msg_);
      } else {
        disk_.Handle(msg_);
      }
      break;
  }
  SendReply();
  return false;
}

void Server::SendReply() {
  if (msg_.returnStatus == kNoReply) {
    bus_.InhibitHsk();
    return;
  }
  // A reply whose exchange broke off is still sent to its end, each byte failing at once.
  bus_.Xmit(static_cast<uint8_t>(msg_.returnData & 0xFF));
  bus_.Xmit(static_cast<uint8_t>(msg_.returnData >> 8));
  for (size_t i = 0; i < msg_.returnData && i < kDataBufSize; ++i)
    bus_.Xmit(msg_.dataBuf[i]);
  bus_.Xmit(msg_.returnStatus);
  bus_.HskIrel();
}

int Server::Run() {
  const bool mini = config_.variant == Variant::lbmini;
  // INIT_OPERATIONS: text screen set up and cleared; all file slots are free from the start.
  display_.SetTextMode();
  display_.Clear();
  if (mini) display_.Out(config_.banner + "\r\n");
  try {
    bus_.InitBus();
    if (!mini) display_.Out(config_.banner + "\r\n");
    for (;;) {
      bus_.InhibitHsk();
      bus_.MonBav();
      bus_.WaitMsg();
      int dc = bus_.RcvDev();
      if (dc != Sbus::kBavLost) {
        msg_.pab[0] = static_cast<uint8_t>(dc);
        if (!mini && (flags_ & kFlagPr510ToScreen) && dc == 12) msg_.pab[0] = 45;
        if (Served(msg_.pab[0]) && ReadPab() && ReadMsg() && HandleCmd()) return 0;
      }
      HandleKey(keyboard_.EventKey());
      if (quit_) break;
    }
  } catch (const LinkStopped&) {
    // Ends like the Escape key.
  } catch (const PortGone&) {
    // The port's peer went away: end as on Escape, too.
  }
  CloseOpenDevices();
  display_.SetTextMode();
  display_.Clear();
  return 0;
}

}  // namespace vexil::lbserv
