// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What happened on the bus, exchange by exchange: the bytes each side sent, read back as the
// command message, the open's fields, the data, the reply and its status in words, and how the
// exchange ended. The records come from the live service (server/exchange_feed.h), from the bus
// trace that --log writes, or from a --record recording.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/protocol.h"

namespace vexil {

enum class ExchangeOutcome {
  replied,  // the PC answered completely
  silent,   // the PC sent nothing
  broken,   // the bytes stopped before the exchange was complete
};

// Whose status words a reply's status byte is read with: those of the desktop program and of
// vexil serve and sim, or those of the text-mode servers.
enum class StatusWords { desktop, textMode };

// One exchange as it crossed the bus.
struct BusExchange {
  uint64_t number = 0;            // 1 for the first of a session or a file
  int64_t startUs = -1;           // microseconds since the epoch; -1 when the source keeps no time
  int64_t durationUs = -1;        // -1 when unknown
  std::vector<uint8_t> received;  // from the handheld: the 9-byte command message, then its data
  std::vector<uint8_t> sent;      // from the PC: the reply
  // Reply bytes that crossed the bus but that the source does not keep (a recording keeps
  // only their number for a broken exchange).
  size_t sentUnkept = 0;
  ExchangeOutcome outcome = ExchangeOutcome::silent;
  // No device of the PC serves the code: the PC kept silent, another peripheral may answer.
  bool notServed = false;
  std::string failure;  // why a broken exchange broke, when the source tells
};

struct ExchangeReply {
  uint16_t length = 0;
  std::span<const uint8_t> data;
  uint8_t status = 0;
};

// The parts of an exchange; each is empty when the bytes did not get that far.
std::optional<PAB> PabOf(const BusExchange& x);
std::span<const uint8_t> DataOf(const BusExchange& x);  // the data bytes received
std::optional<TInfo> OpenOf(const BusExchange& x);      // the fields of an open's data
std::optional<ExchangeReply> ReplyOf(const BusExchange& x);

// The outcome the bytes alone show (a trace or a recording keeps no outcome of its own).
ExchangeOutcome OutcomeOfBytes(const BusExchange& x);
// Where the bytes of a broken exchange stopped ("in the data after 3 of 10 bytes"); empty for a
// complete one.
std::string WhereItStopped(const BusExchange& x);

// "disk", "screen", "PR-510", ...; "unknown" for a code no peripheral of the family uses.
std::string DeviceCodeName(uint8_t dc);
// "disk 100", "device 99".
std::string DeviceLabel(uint8_t dc);
// The command's name for that device: "open", "restore", "columns", "stopwatch start", ...
std::string CommandName(uint8_t dc, uint8_t cc);
// The meaning of a status byte: "success", "not open", ...; "status N" for one without a word.
std::string StatusText(uint8_t status, StatusWords words);
// The reply's status in words for this exchange: the screen's size commands answer with a value.
std::string ReplyStatusText(const BusExchange& x, StatusWords words);
// "INPUT DISPLAY SEQUENTIAL" and so on.
std::string ModeText(uint8_t mode);
std::string OutcomeName(ExchangeOutcome outcome);
// A failed exchange: broken, not served, or answered with a status other than success (the
// screen's size answers are values, not failures).
bool IsFailure(const BusExchange& x);

// Names the commands whose meaning depends on an earlier open: writes to a command channel are
// directory commands, reads of a catalog catalog reads. Feed it the exchanges in order.
class CommandNamer {
 public:
  std::string Name(const BusExchange& x);

 private:
  // Per disk LUN: 0 a file or nothing, 1 a command channel, 2 a catalog.
  uint8_t kind_[2][256] = {};
};

// Bytes as hexadecimal pairs separated by blanks; as text with other bytes shown as ".".
std::string HexText(std::span<const uint8_t> bytes);
std::string PlainText(std::span<const uint8_t> bytes);

// ---- reading the files ----
// The bus trace of --log (header lines, "Getting Command-Message", one "R: ..." or "S: ..." line
// per byte). Lines of other kinds are skipped.
std::vector<BusExchange> DecodeBusLog(std::string_view text);
// A --record recording: each exchange's script line, the answer comment after it, and a "drop N"
// and "# failed: ..." before a broken one.
std::vector<BusExchange> DecodeRecording(std::string_view text);
// Either of the two, told apart by their lines.
std::vector<BusExchange> DecodeTraceFile(std::string_view text);
// Whether a line tells a bus trace from a recording.
bool IsBusLogLine(std::string_view line);

// The decoders fed line by line (each without its line end), for a file of any size: each
// exchange is handed over once the lines after it show it complete, and only it is kept.
class TraceReader {
 public:
  enum class Form { busLog, recording };
  TraceReader(Form form, std::function<void(BusExchange&)> each);
  void Line(std::string_view line);
  void Finish();  // hands over the last exchange

 private:
  void BusLogLine(std::string_view line);
  void RecordingLine(std::string_view line);
  void HandOver();

  Form form_;
  std::function<void(BusExchange&)> each_;
  std::optional<BusExchange> current_;
  uint64_t count_ = 0;
  // A recording's lines before an exchange; -1 when there were none.
  std::string failure_;
  long drop_ = -1, announced_ = -1;
  bool answerDue_ = false;
};

// ---- writing ----
struct ExchangeFilter {
  std::optional<uint8_t> device;
  std::optional<uint8_t> status;  // replies with this status
};
bool Matches(const BusExchange& x, const ExchangeFilter& filter);

// One line of the text form (no line end). command: the CommandNamer's name.
std::string ExchangeText(const BusExchange& x, const std::string& command, StatusWords words);
// The CSV header and one row (RFC 4180 quoting), one column per item of the text form.
std::string ExchangeCsvHeader();
std::string ExchangeCsvRow(const BusExchange& x, const std::string& command, StatusWords words);
// One JSON object (no line end).
std::string ExchangeJson(const BusExchange& x, const std::string& command, StatusWords words);
// The exchange as a `vexil sim` script line with the answer as a comment after it (and, for a
// broken one, the "drop N" before it), each line ended.
std::string ExchangeSim(const BusExchange& x);

// The decoded text form of the last count exchanges of a bus trace or a recording, one per line,
// for a bug report; a first line tells how many were left out.
std::string LastExchangesText(std::string_view traceText, size_t count,
                              StatusWords words = StatusWords::desktop);

}  // namespace vexil
