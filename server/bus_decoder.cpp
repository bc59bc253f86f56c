// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus_decoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>

#include "link/sim_script.h"
#include "server/session_recorder.h"

namespace vexil {
namespace {

// Turns a trace of the bus into exchanges and prints them as text, CSV, JSON or script lines.
// TraceReader takes the trace line by line, collects one exchange in current_ and hands it over
// when the next one starts or Finish is called. An exchange keeps raw bytes: received is the
// command message and its data, sent is the reply; PabOf, DataOf, OpenOf and ReplyOf parse them
// anew at each call. The printing functions get the command's name from the caller. CommandNamer
// makes that name from earlier exchanges too, so it must see them all in order.
constexpr char kDigits[] = "0123456789ABCDEF";

bool Printable(uint8_t b) {
  return b >= 0x20 && b < 0x7F;
}

bool IsDisk(uint8_t dc) {
  return dc == device::kProgram || dc == device::kData || dc == device::kProgramRead;
}

// The screen's commands that answer with a value in the status byte.
bool AnswersWithValue(uint8_t dc, uint8_t cc) {
  // The test is a range: a command code placed between these two would also have its status read
  // as a value.
  return dc == device::kScreen && cc >= command::screen::kColumns &&
         cc <= command::screen::kHeightLow;
}

std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// Bytes from the handheld or a file for one line of text, which a terminal shows: CR, LF and
// other bytes as \r, \n and \xHH; quote doubles '"'.
std::string Escaped(std::string_view bytes, bool quote) {
  std::string out;
  for (char c : bytes) {
    // Unsigned, so that a byte from 0x80 up does not become a negative index into kDigits below.
    const auto b = static_cast<uint8_t>(c);
    if (b == '"' && quote) {
      out += "\"\"";
    } else if (Printable(b)) {
      out += c;
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\n') {
      out += "\\n";
    } else {
      out += "\\x";
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    }
  }
  return out;
}

std::string EscapedQuoted(std::string_view bytes) {
  return "\"" + Escaped(bytes, true) + "\"";
}

// Data for one line of text: mostly printable bytes as quoted text (see Escaped), anything else
// as hex; cut at limit bytes.
std::string Short(std::span<const uint8_t> bytes, size_t limit) {
  const size_t printable =
      static_cast<size_t>(std::count_if(bytes.begin(), bytes.end(), Printable));
  // Three quarters or more printable counts as text: 3 of 4 bytes gives 12 >= 12, 2 of 4 gives 8 <
  // 12 and so hex. All bytes are counted, not only the shown ones.
  const bool text = !bytes.empty() && printable * 4 >= bytes.size() * 3;
  // The limit counts bytes, not characters: an escaped byte can take four characters.
  const std::span<const uint8_t> shown = bytes.first(std::min(bytes.size(), limit));
  std::string out;
  if (text) {
    out =
        EscapedQuoted(std::string_view(reinterpret_cast<const char*>(shown.data()), shown.size()));
  } else {
    out = HexText(shown);
  }
  if (shown.size() < bytes.size()) out += " ... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

// us counts microseconds since the epoch and must not be negative; callers check startUs first.
// 1'500'000 splits into second 1 and the fraction ".500000".
std::string LocalTime(int64_t us, bool withDate) {
  const std::time_t seconds = static_cast<std::time_t>(us / 1'000'000);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char buf[48];
  const size_t n = std::strftime(buf, sizeof buf, withDate ? "%Y-%m-%dT%H:%M:%S" : "%H:%M:%S", &tm);
  // strftime returns the length without the terminator, so the fraction continues the text at buf
  // + n.
  std::snprintf(buf + n, sizeof buf - n, ".%06lld", static_cast<long long>(us % 1'000'000));
  return buf;
}

std::string Duration(int64_t us) {
  char buf[32];
  // 9999 prints as "9999us", 10000 as "10.0ms".
  if (us < 10'000) {
    std::snprintf(buf, sizeof buf, "%lldus", static_cast<long long>(us));
  } else {
    std::snprintf(buf, sizeof buf, "%.1fms", static_cast<double>(us) / 1000.0);
  }
  return buf;
}

std::string CsvField(std::string_view s) {
  // A field with a comma, a quote or a line break would split the row, so only such a field is
  // quoted.
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  return Quoted(s);
}

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    const auto b = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b >= 0x7F) {
      // Bytes of the handheld's character set are not UTF-8: each stays one code point.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", b);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + '"';
}

// The items of the text, CSV and JSON forms, as text.
struct Items {
  std::string number, time, durationUs, device, deviceName, command, lun, rn, bl, dl, mode,
      modeText, recordLength, name, dataHex, dataText, replyLength, replyHex, replyText, status,
      statusText, outcome, where, notServed, failure;
};

Items ItemsOf(const BusExchange& x, const std::string& command, StatusWords words) {
  Items it;
  it.number = std::to_string(x.number);
  // A negative start or duration means the time is not known, and the item stays empty.
  if (x.startUs >= 0) it.time = LocalTime(x.startUs, true);
  if (x.durationUs >= 0) it.durationUs = std::to_string(x.durationUs);
  if (const auto pab = PabOf(x)) {
    it.device = std::to_string(pab->DC);
    it.deviceName = DeviceCodeName(pab->DC);
    it.command = std::to_string(pab->CC);
    it.lun = std::to_string(pab->LUN);
    it.rn = std::to_string(pab->RN);
    it.bl = std::to_string(pab->BL);
    it.dl = std::to_string(pab->DL);
  }
  (void)command;
  if (const auto open = OpenOf(x)) {
    it.mode = std::to_string(open->Mode);
    it.modeText = ModeText(open->Mode);
    it.recordLength = std::to_string(open->RecLen);
    it.name = open->s;
  }
  it.dataHex = HexText(DataOf(x));
  it.dataText = PlainText(DataOf(x));
  if (const auto reply = ReplyOf(x)) {
    it.replyLength = std::to_string(reply->length);
    it.replyHex = HexText(reply->data);
    it.replyText = PlainText(reply->data);
    it.status = std::to_string(reply->status);
    it.statusText = ReplyStatusText(x, words);
  }
  it.outcome = OutcomeName(x.outcome);
  it.where = WhereItStopped(x);
  it.notServed = x.notServed ? "yes" : "no";
  it.failure = x.failure;
  return it;
}

// Reads the first kPabSize bytes and ignores the data behind them. Missing bytes would count as 0,
// but the callers check the size first.
PAB PaddedPab(std::span<const uint8_t> received) {
  std::array<uint8_t, kPabSize> bytes{};
  std::copy_n(received.begin(), std::min(received.size(), kPabSize), bytes.begin());
  return ReadPab(bytes);
}

template <typename F>
void ForEachLine(std::string_view text, F f) {
  size_t start = 0;
  // A line end at the very end of the text gives no extra empty line, and a last line without one
  // is still passed on: "a\r\nb" gives "a" and "b".
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    start = end + 1;
  }
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

// Nothing for a message cut within its first kPabSize bytes, so callers never see half-received
// fields.
std::optional<PAB> PabOf(const BusExchange& x) {
  if (x.received.size() < kPabSize) return std::nullopt;
  return PaddedPab(x.received);
}

// The span points into x.received, so x must outlive it and stay unchanged. The data may be
// shorter than the DL the message announced.
std::span<const uint8_t> DataOf(const BusExchange& x) {
  if (x.received.size() <= kPabSize) return {};
  return std::span<const uint8_t>(x.received).subspan(kPabSize);
}

std::optional<TInfo> OpenOf(const BusExchange& x) {
  const auto pab = PabOf(x);
  if (!pab || pab->CC != command::kOpen || DataOf(x).empty()) return std::nullopt;
  // These devices get their meaning in CommandName without kOpen, so data sent to them is not read
  // as an open's.
  if (pab->DC == device::kBus || pab->DC == device::kCloseAll || pab->DC == device::kProgramRead)
    return std::nullopt;
  return ReadOpenInfo(DataOf(x));
}

// A reply is two length bytes, low byte first, then the data and the status byte: 02 00 41 42 00
// is length 2, "AB", status 0. Only exactly length + 3 bytes count as a reply, so a cut one gives
// nothing. The data span points into x.sent.
std::optional<ExchangeReply> ReplyOf(const BusExchange& x) {
  if (x.sent.size() < 3) return std::nullopt;
  const uint16_t length = static_cast<uint16_t>(x.sent[0] | x.sent[1] << 8);
  if (x.sent.size() != size_t{length} + 3) return std::nullopt;
  return ExchangeReply{length, std::span<const uint8_t>(x.sent).subspan(2, length), x.sent.back()};
}

// A bus log does not tell how an exchange ended, so the byte counts decide. With DL 10 and nothing
// sent, 0 or 10 data bytes mean silent and 4 mean broken.
ExchangeOutcome OutcomeOfBytes(const BusExchange& x) {
  if (x.received.size() < kPabSize) return ExchangeOutcome::broken;
  const PAB pab = PaddedPab(x.received);
  const size_t data = x.received.size() - kPabSize;
  if (x.sent.empty()) {
    // A device the PC keeps silent for reads nothing after the command message; a served one
    // reads every data byte before it answers.
    return data == 0 || data >= pab.DL ? ExchangeOutcome::silent : ExchangeOutcome::broken;
  }
  return ReplyOf(x) ? ExchangeOutcome::replied : ExchangeOutcome::broken;
}

// Checks the stages in the order they cross the bus, command message, data, reply, and names the
// first incomplete one. It relies on outcome, so that must be set before the call.
std::string WhereItStopped(const BusExchange& x) {
  if (x.outcome != ExchangeOutcome::broken) return {};
  const auto of = [](size_t got, size_t all) {
    return "after " + std::to_string(got) + " of " + std::to_string(all) + " bytes";
  };
  if (x.received.size() < kPabSize) return "in the command message " + of(x.received.size(), 9);
  const PAB pab = PaddedPab(x.received);
  const size_t data = x.received.size() - kPabSize;
  if (data < pab.DL) return "in the data " + of(data, pab.DL);
  // From a recording only the number of lost reply bytes is known, not their values or the reply's
  // full length.
  if (x.sent.empty() && x.sentUnkept > 0)
    return "in the reply after " + std::to_string(x.sentUnkept) + " bytes";
  if (x.sent.empty()) return "before the reply";
  if (x.sent.size() < 2) return "in the reply's length after 1 of 2 bytes";
  const size_t length = x.sent[0] | x.sent[1] << 8;
  // The total adds the two length bytes and the status: a length of 5 with 4 bytes sent reads
  // "after 4 of 8 bytes".
  return "in the reply " + of(x.sent.size(), length + 3);
}

std::string DeviceCodeName(uint8_t dc) {
  switch (dc) {
    case device::kBus:
      return "all devices";
    case device::kPr510:
      return "PR-510";
    case device::kPrinter:
      return "printer";
    case device::kTrace:
      return "trace";
    case device::kScreen:
      return "screen";
    case device::kTimer:
      return "timer";
    case device::kSerial:
      return "serial";
    case device::kProgram:
      return "disk";
    case device::kData:
      return "data disk";
    case device::kProgramRead:
      return "disk read";
    case device::kClock:
      return "clock";
    case device::kCloseAll:
      return "close all";
    default:
      return "unknown";
  }
}

std::string DeviceLabel(uint8_t dc) {
  const std::string name = DeviceCodeName(dc);
  // The comparison depends on the exact word DeviceCodeName returns for a code it does not know.
  return (name == "unknown" ? "device" : name) + " " + std::to_string(dc);
}

// The order of the tests matters: the first three devices give a command code their own meaning,
// so they come before the codes the other devices share. A code that a device's branch does not
// name falls through to the end and is called echo or "command N".
std::string CommandName(uint8_t dc, uint8_t cc) {
  namespace s = command::screen;
  namespace d = command::disk;
  if (dc == device::kProgramRead) return "read";
  if (dc == device::kBus) return cc == command::kCloseAll ? "close all" : "nothing";
  if (dc == device::kCloseAll) return "close all";
  if (cc == command::kOpen) return "open";
  if (cc == command::kClose) return "close";
  if (cc == command::kCloseAll) return dc == device::kSerial ? "disconnect" : "close, no reply";
  if (cc == command::kNoReply) return "no reply";
  if (IsDisk(dc)) {
    switch (cc) {
      case command::kDelete:
        return "delete";
      case command::kRead:
        return "read";
      case command::kWrite:
        return "write";
      case d::kRestore:
        return "restore";
      case d::kDeleteByName:
        return "delete by name";
      case command::kStatus:
        return "status";
      case command::kEcho:
        return "echo";
      case d::kVerify:
        return "verify";
      case d::kNothing:
        return "nothing";
      default:
        break;
    }
  } else if (dc == device::kScreen || dc == device::kPr510) {
    // Must come before the shared switch: for the screen this code closes, while the other device
    // of this branch has no name for it and gets "command N".
    if (dc == device::kScreen && cc == command::kDelete) return "close";
    switch (cc) {
      case command::kWrite:
        return "write";
      case s::kClear:
        return "clear";
      case s::kClearInPlace:
        return "clear in place";
      default:
        break;
    }
    if (dc == device::kScreen) {
      switch (cc) {
        case s::kStartTime:
          return "start time";
        case s::kShowElapsed:
          return "show elapsed";
        case s::kColumns:
          return "columns";
        case s::kRows:
          return "rows";
        case s::kWidthHigh:
          return "width high";
        case s::kWidthLow:
          return "width low";
        case s::kHeightHigh:
          return "height high";
        case s::kHeightLow:
          return "height low";
        case s::kShell:
          return "command shell";
        case s::kStopwatchStart:
          return "stopwatch start";
        case s::kStopwatchShow:
          return "stopwatch show";
        default:
          break;
      }
    }
  } else if (dc == device::kTimer) {
    if (cc == command::kDelete) return "close";
    if (cc == command::kWrite) return "show elapsed";
  } else if (dc == device::kSerial) {
    if (cc == command::kRead) return "read";
    if (cc == command::kWrite) return "write";
    if (cc == command::kStatus) return "status";
  } else if (dc == device::kClock) {
    if (cc == command::kRead) return "read";
  } else {
    if (cc == command::kDelete) return "close";
    if (cc == command::kRead) return "read";
    if (cc == command::kWrite) return "write";
  }
  if (cc == command::kEcho) return "echo";
  return "command " + std::to_string(cc);
}

// words picks one of two sets of meanings for the same codes. Where the chosen set has no text for
// a code, the case breaks out and the number is shown, rather than a meaning from the other set.
std::string StatusText(uint8_t status, StatusWords words) {
  namespace st = status;
  const bool text = words == StatusWords::textMode;
  switch (status) {
    case st::kOk:
      return "success";
    case st::kBadOptions:
      if (text) return "options not recognised";
      break;
    case st::kBadMode:
      if (!text) return "mode not allowed";
      break;
    case st::kCannotOpen:
      return text ? "cannot open or delete" : "cannot open";
    case st::kNotOpen:
      return "not open";
    case st::kAlreadyOpen:
      return "already open";
    case st::kIoError:
      if (text) return "cannot create, read or write";
      break;
    case st::kEndOfFile:
      return "end of file";
    case st::kCut:
      if (text) return "record cut";
      break;
    case st::kAccessDenied:
      if (text) return "access denied";
      break;
    case st::kEcho:
      if (text) return "echo";
      break;
    case st::kFileCommandFailed:
      if (!text) return "file command failed";
      break;
    case st::kSizeError:
      return text ? "buffer too small" : "size error";
    case st::kNotSupported:
      return "not supported";
    case st::kNotForOutput:
      if (text) return "not open for output";
      break;
    case st::kNotForInput:
      if (text) return "not open for input";
      break;
    case st::kRelativeUnsupported:
      if (text) return "RELATIVE not supported";
      break;
    case st::kModeZero:
      if (text) return "open mode 0";
      break;
    case st::kInputUnsupported:
      if (text) return "input not supported";
      break;
    case st::kUpdateUnsupported:
      if (text) return "update not supported";
      break;
    case st::kInternalUnsupported:
      if (text) return "INTERNAL not supported";
      break;
    case st::kVerifyDiffers:
      return "verify differs";
    case st::kDeleteDenied:
      if (text) return "delete denied";
      break;
    case st::kNoFreeSlot:
      if (text) return "no free file slot";
      break;
    case st::kPrinterOnLinkPort:
      if (text) return "printer on the link port";
      break;
    default:
      break;
  }
  return "status " + std::to_string(status);
}

std::string ReplyStatusText(const BusExchange& x, StatusWords words) {
  const auto reply = ReplyOf(x);
  if (!reply) return {};
  const auto pab = PabOf(x);
  // Here the status byte carries a size, so looking it up in StatusText would show a made-up
  // error.
  if (pab && AnswersWithValue(pab->DC, pab->CC)) return "value " + std::to_string(reply->status);
  return StatusText(reply->status, words);
}

std::string ModeText(uint8_t m) {
  static const char* kAccess[] = {"APPEND", "INPUT", "OUTPUT", "UPDATE"};
  // A byte shifted right by 6 is at most 3, so the index stays within the four names; bits 01 give
  // INPUT and 11 UPDATE.
  std::string s = kAccess[(m & mode::kAccessMask) >> 6];
  s += m & mode::kInternal ? " INTERNAL" : " DISPLAY";
  s += m & mode::kRelative ? " RELATIVE" : " SEQUENTIAL";
  return s;
}

std::string OutcomeName(ExchangeOutcome outcome) {
  switch (outcome) {
    case ExchangeOutcome::replied:
      return "replied";
    case ExchangeOutcome::silent:
      return "silent";
    case ExchangeOutcome::broken:
      return "broken";
  }
  return {};
}

// Silence alone is no failure, since some commands get no reply; it counts only when notServed is
// set. A nonzero status is no failure when the command answers with a value.
bool IsFailure(const BusExchange& x) {
  if (x.outcome == ExchangeOutcome::broken || x.notServed) return true;
  const auto reply = ReplyOf(x);
  if (!reply || reply->status == status::kOk) return false;
  const auto pab = PabOf(x);
  return !(pab && AnswersWithValue(pab->DC, pab->CC));
}

// Keeps for each disk device and LUN what was opened there: 0 a file, 1 the command channel, 2 a
// catalog. Later reads, writes and closes carry only the LUN, so their names depend on that state.
std::string CommandNamer::Name(const BusExchange& x) {
  const auto pab = PabOf(x);
  if (!pab) return {};
  std::string name = CommandName(pab->DC, pab->CC);
  if (pab->DC != device::kProgram && pab->DC != device::kData) {
    if (pab->DC == device::kBus || pab->DC == device::kCloseAll) {
      // Closing everything forgets the kinds of all LUNs on both disk devices. sizeof serves as
      // the element count because the elements are single bytes.
      if (pab->DC == device::kCloseAll || pab->CC == command::kCloseAll)
        std::fill(&kind_[0][0], &kind_[0][0] + sizeof kind_, 0);
    }
    return name;
  }
  // A reference, so the assignments below change the state that the next exchanges see.
  uint8_t& kind = kind_[pab->DC - device::kProgram][pab->LUN];
  const auto reply = ReplyOf(x);
  const bool ok = reply && reply->status == status::kOk;
  if (pab->CC == command::kOpen) {
    const auto open = OpenOf(x);
    std::string s = open ? open->s : std::string();
    // For a name of blanks only the search returns npos, and erase then empties the string, which
    // counts as the command channel.
    s.erase(0, s.find_first_not_of(' '));
    // Only an open that succeeded changes the kind. " $" loses its blank and gives 2, an empty
    // name or LUN 255 gives 1, any other name 0.
    if (ok) kind = s.empty() || pab->LUN == 255 ? 1 : s[0] == '$' ? 2 : 0;
    if (kind == 1) return "open command channel";
    if (kind == 2) return "open catalog";
  } else if (pab->CC == command::kWrite && kind == 1) {
    return "directory command";
  } else if (pab->CC == command::kRead && kind == 2) {
    return "catalog read";
  } else if (pab->CC == command::kClose || pab->CC == command::kDelete ||
             pab->CC == command::kCloseAll) {
    // The name is chosen before kind is cleared two lines below; the other way round each close
    // would look like that of a plain file.
    if (pab->CC == command::kClose && kind == 1) name = "close command channel";
    if (pab->CC == command::kClose && kind == 2) name = "close catalog";
    if (pab->CC != command::kCloseAll) kind = 0;
  }
  return name;
}

// Bytes 0x41 0x0A give "41 0A".
std::string HexText(std::span<const uint8_t> bytes) {
  std::string s;
  s.reserve(bytes.size() * 3);
  for (uint8_t b : bytes) {
    if (!s.empty()) s += ' ';
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

// One character for each byte, so character i belongs to byte i of the hex form.
std::string PlainText(std::span<const uint8_t> bytes) {
  std::string s;
  s.reserve(bytes.size());
  for (uint8_t b : bytes)
    s += Printable(b) ? static_cast<char>(b) : '.';
  return s;
}

TraceReader::TraceReader(Form form, std::function<void(BusExchange&)> each)
    : form_(form), each_(std::move(each)) {}

void TraceReader::Line(std::string_view line) {
  if (form_ == Form::busLog) {
    BusLogLine(line);
  } else {
    RecordingLine(line);
  }
}

void TraceReader::Finish() {
  HandOver();
}

// Does nothing without a current exchange, so the first one of a trace and an empty trace need no
// special case.
void TraceReader::HandOver() {
  if (!current_) return;
  // A recording states its outcome in a comment, which RecordingLine has already stored; only a
  // bus log needs it worked out.
  if (form_ == Form::busLog) current_->outcome = OutcomeOfBytes(*current_);
  // The receiver may move the exchange away, since it is dropped right after.
  each_(*current_);
  current_.reset();
}

void TraceReader::BusLogLine(std::string_view line) {
  uint8_t b = 0;
  // This line is the only mark between exchanges. Bytes before the first one, as in a log whose
  // start was cut off, belong to no known message and are skipped.
  if (line == "Getting Command-Message") {
    HandOver();
    current_.emplace();
    current_->number = ++count_;
  } else if (current_ && ReadTraceLine(line, 'R', b)) {
    current_->received.push_back(b);
  } else if (current_ && ReadTraceLine(line, 'S', b)) {
    current_->sent.push_back(b);
  }
}

// Lines about a failure, an announced length or a drop stand before their exchange, so they are
// kept in failure_, announced_ and drop_ until it comes. The answer stands after it, so it goes
// into current_, and answerDue_ lets only the first answer count.
void TraceReader::RecordingLine(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return;
  line.remove_prefix(first);
  if (line[0] == '#') {
    std::string_view c = line.substr(1);
    // For a bare "#" the search returns npos; the minimum turns that into the whole length, which
    // leaves c empty.
    c.remove_prefix(std::min(c.find_first_not_of(' '), c.size()));
    if (StartsWith(c, "failed: ")) {
      failure_ = std::string(c.substr(8));
    } else if (StartsWith(c, "the message announced ")) {
      announced_ = std::strtol(std::string(c.substr(22)).c_str(), nullptr, 10);
    } else if (answerDue_ && current_) {
      BusExchange& x = *current_;
      if (c == "silent") {
        x.outcome = ExchangeOutcome::silent;
        answerDue_ = false;
      } else if (c == "broken") {
        x.outcome = ExchangeOutcome::broken;
        answerDue_ = false;
      } else if (StartsWith(c, "status=")) {
        unsigned status = 0, len = 0;
        const std::string s(c);
        const size_t data = s.find("data=");
        if (std::sscanf(s.c_str(), "status=%u len=%u", &status, &len) == 2 &&
            data != std::string::npos) {
          // Rebuilds the bytes as they crossed the bus, so that ReplyOf can read both trace forms:
          // "status=0 len=2 data=4142" becomes 02 00 41 42 00.
          x.sent = {static_cast<uint8_t>(len & 0xFF), static_cast<uint8_t>(len >> 8)};
          const std::string hex = s.substr(data + 5);
          for (size_t i = 0; i + 1 < hex.size(); i += 2)
            x.sent.push_back(
                static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
          x.sent.push_back(static_cast<uint8_t>(status));
          // When len and the number of hex pairs disagree, ReplyOf finds no reply and the exchange
          // counts as broken.
          x.outcome = ReplyOf(x) ? ExchangeOutcome::replied : ExchangeOutcome::broken;
          answerDue_ = false;
        }
      }
    }
    return;
  }
  if (StartsWith(line, "drop ")) {
    drop_ = std::strtol(std::string(line.substr(5)).c_str(), nullptr, 10);
    return;
  }
  if (StartsWith(line, "wait ")) return;
  SimScript one;
  try {
    one = ParseSimScript(line);
  } catch (const ScriptError&) {
    // The pending failure, length and drop stay for the next exchange.
    return;  // not a line of a recording
  }
  if (one.steps.empty() || one.steps[0].kind != SimStep::Kind::exchange) return;
  SimExchange& e = one.steps[0].exchange;
  // Bytes() writes DL into the message, so the announced length must be set before it is called;
  // otherwise the DL would be that of the data present.
  if (announced_ >= 0) e.dl = static_cast<uint16_t>(announced_);
  // The previous exchange is handed over only now, after its answer could arrive, and before
  // emplace below destroys it.
  HandOver();
  BusExchange& x = current_.emplace();
  x.number = ++count_;
  x.received = e.Bytes();
  // The drop counts bytes in both directions. With a message of 15 bytes, drop 5 keeps the first
  // 5, and drop 19 means that 4 bytes of the reply had crossed.
  if (drop_ >= 0 && static_cast<size_t>(drop_) < x.received.size())
    x.received.resize(static_cast<size_t>(drop_));
  else if (drop_ >= 0)
    x.sentUnkept = static_cast<size_t>(drop_) - x.received.size();
  // Provisional for an exchange without a drop: the answer comment that follows replaces it.
  x.outcome = drop_ >= 0 ? ExchangeOutcome::broken : ExchangeOutcome::silent;
  x.failure = std::move(failure_);
  // A moved-from string has no defined content; without this the text could turn up at the next
  // exchange. The resets below likewise limit the drop and the length to one exchange.
  failure_.clear();
  drop_ = -1;
  announced_ = -1;
  answerDue_ = true;
}

namespace {

std::vector<BusExchange> Decode(std::string_view text, TraceReader::Form form) {
  std::vector<BusExchange> out;
  TraceReader reader(form, [&](BusExchange& x) { out.push_back(std::move(x)); });
  ForEachLine(text, [&](std::string_view line) { reader.Line(line); });
  // Without this the last exchange would be missing, as no further one starts after it.
  reader.Finish();
  return out;
}

}  // namespace

std::vector<BusExchange> DecodeBusLog(std::string_view text) {
  return Decode(text, TraceReader::Form::busLog);
}

std::vector<BusExchange> DecodeRecording(std::string_view text) {
  return Decode(text, TraceReader::Form::recording);
}

bool IsBusLogLine(std::string_view line) {
  return line == "Getting Command-Message" || line == "RS  DEZ - HEX - ASCII";
}

std::vector<BusExchange> DecodeTraceFile(std::string_view text) {
  bool log = false;
  // One such line anywhere is enough, so a log is recognised even when its beginning was cut off.
  ForEachLine(text, [&](std::string_view line) { log = log || IsBusLogLine(line); });
  return log ? DecodeBusLog(text) : DecodeRecording(text);
}

// A filter without conditions lets everything through. An exchange that lacks the command message
// or the reply a condition looks at does not match.
bool Matches(const BusExchange& x, const ExchangeFilter& filter) {
  if (filter.device) {
    const auto pab = PabOf(x);
    if (!pab || pab->DC != *filter.device) return false;
  }
  if (filter.status) {
    const auto reply = ReplyOf(x);
    if (!reply || reply->status != *filter.status) return false;
  }
  return true;
}

std::string ExchangeText(const BusExchange& x, const std::string& command, StatusWords words) {
  std::string s = "#" + std::to_string(x.number);
  if (x.startUs >= 0) s += "  " + LocalTime(x.startUs, false);
  if (x.durationUs >= 0) s += "  " + Duration(x.durationUs);
  const auto pab = PabOf(x);
  if (pab) {
    s += "  " + DeviceLabel(pab->DC) + "  " + command;
    s += "  LUN " + std::to_string(pab->LUN) + " RN " + std::to_string(pab->RN) + " BL " +
         std::to_string(pab->BL) + " DL " + std::to_string(pab->DL);
    if (const auto open = OpenOf(x)) {
      s += "  " + ModeText(open->Mode) + " reclen " + std::to_string(open->RecLen);
      if (!open->s.empty()) s += " " + EscapedQuoted(open->s);
    } else if (!DataOf(x).empty()) {
      s += "  data " + Short(DataOf(x), 40);
    }
  } else {
    s += "  (" + std::to_string(x.received.size()) + " bytes of a command message)";
  }
  s += "  -> ";
  if (const auto reply = ReplyOf(x)) {
    if (reply->length > 0) s += Short(reply->data, 40) + "  ";
    s += "status " + std::to_string(reply->status) + " " + ReplyStatusText(x, words);
    // The bytes can form a whole reply although the exchange was recorded as broken; then both the
    // reply and the place where it stopped are shown.
    if (x.outcome == ExchangeOutcome::replied) return s;
    s += ", ";
  }
  s += OutcomeName(x.outcome);
  if (x.notServed) s += " (not served)";
  if (x.outcome == ExchangeOutcome::broken) {
    s += " " + WhereItStopped(x);
    if (!x.failure.empty()) s += ": " + Escaped(x.failure, false);
  }
  return s;
}

std::string ExchangeCsvHeader() {
  return "number,time,duration_us,device,device_name,command,command_name,lun,rn,bl,dl,mode,"
         "mode_text,record_length,name,data_hex,data_text,reply_length,reply_hex,reply_text,"
         "status,status_text,outcome,where,not_served,failure";
}

std::string ExchangeCsvRow(const BusExchange& x, const std::string& command, StatusWords words) {
  const Items it = ItemsOf(x, command, words);
  // The order must be that of ExchangeCsvHeader. The command's name is the caller's string, not an
  // item, and only pointers are kept, so both must live until the row is built.
  const std::string* fields[] = {&it.number,     &it.time,         &it.durationUs, &it.device,
                                 &it.deviceName, &it.command,      &command,       &it.lun,
                                 &it.rn,         &it.bl,           &it.dl,         &it.mode,
                                 &it.modeText,   &it.recordLength, &it.name,       &it.dataHex,
                                 &it.dataText,   &it.replyLength,  &it.replyHex,   &it.replyText,
                                 &it.status,     &it.statusText,   &it.outcome,    &it.where,
                                 &it.notServed,  &it.failure};
  std::string row;
  for (const std::string* f : fields) {
    // Compares addresses, not contents, so a later field with the same text as the first still
    // gets its comma.
    if (f != fields[0]) row += ',';
    row += CsvField(*f);
  }
  return row;
}

std::string ExchangeJson(const BusExchange& x, const std::string& command, StatusWords words) {
  const Items it = ItemsOf(x, command, words);
  std::string s = "{";
  bool first = true;
  const auto field = [&](const char* key, const std::string& value, bool number) {
    if (!first) s += ',';
    first = false;
    s += '"';
    s += key;
    s += "\":";
    // An empty number would leave nothing after the colon and break the JSON; an empty text
    // becomes "".
    if (value.empty() && number) {
      s += "null";
    } else {
      s += number ? value : JsonString(value);
    }
  };
  field("number", it.number, true);
  field("time", it.time, false);
  field("duration_us", it.durationUs, true);
  field("device", it.device, true);
  field("device_name", it.deviceName, false);
  field("command", it.command, true);
  field("command_name", command, false);
  field("lun", it.lun, true);
  field("rn", it.rn, true);
  field("bl", it.bl, true);
  field("dl", it.dl, true);
  field("mode", it.mode, true);
  field("mode_text", it.modeText, false);
  field("record_length", it.recordLength, true);
  field("name", it.name, false);
  field("data_hex", it.dataHex, false);
  field("data_text", it.dataText, false);
  field("reply_length", it.replyLength, true);
  field("reply_hex", it.replyHex, false);
  field("reply_text", it.replyText, false);
  field("status", it.status, true);
  field("status_text", it.statusText, false);
  field("outcome", it.outcome, false);
  field("where", it.where, false);
  // Written by hand because it is a JSON boolean, which field would print as the string "yes" or
  // "no".
  if (!first) s += ',';
  s += "\"not_served\":";
  s += x.notServed ? "true" : "false";
  field("failure", it.failure, false);
  return s + "}";
}

// Writes the form RecordingLine reads: the failure and the drop must come before the exchange's
// line, the answer after it.
std::string ExchangeSim(const BusExchange& x) {
  std::string s;
  if (!x.failure.empty()) s += "# failed: " + x.failure + "\n";
  if (x.outcome == ExchangeOutcome::broken) {
    // Counts both directions: 15 bytes received and 4 sent give "drop 19".
    s += "drop " + std::to_string(x.received.size() + x.sent.size()) + "\n";
  }
  s += SessionRecorder::ScriptLine(x.received) + "\n# ";
  if (x.outcome == ExchangeOutcome::broken) {
    s += "broken";
  } else {
    s += SessionRecorder::AnswerLine(x.sent, false);
  }
  return s + "\n";
}

std::string LastExchangesText(std::string_view traceText, size_t count, StatusWords words) {
  const std::vector<BusExchange> all = DecodeTraceFile(traceText);
  // With 2500 exchanges and a count of 2000 the first 500 are left out. The comparison keeps the
  // unsigned difference from wrapping when there are fewer than count.
  const size_t first = all.size() > count ? all.size() - count : 0;
  std::string out;
  if (first > 0) out += "[the first " + std::to_string(first) + " exchanges are left out]\n";
  CommandNamer namer;
  for (size_t i = 0; i < all.size(); ++i) {
    // Named even when left out of the text: an open among the first exchanges decides what a later
    // read or write on its LUN is called.
    const std::string name = namer.Name(all[i]);
    if (i >= first) out += ExchangeText(all[i], name, words) + "\n";
  }
  if (all.empty()) out += "no exchanges\n";
  return out;
}

}  // namespace vexil
