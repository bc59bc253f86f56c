// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/sim_script.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>

#include "link/protocol.h"

namespace vexil {

// A set dl wins over the data's size, so the announced length may differ from the number of bytes
// that follow. Without it the size is cut to 16 bits: 65536 bytes would announce 0, which is why
// ParseSimScript refuses more than 65535.
uint16_t SimExchange::Dl() const {
  return dl ? *dl : static_cast<uint16_t>(data.size());
}

// The PAB goes first, then all of data, even where dl announces another length.
std::vector<uint8_t> SimExchange::Bytes() const {
  std::vector<uint8_t> bytes;
  bytes.reserve(kPabSize + data.size());
  for (uint8_t b : WritePab(PAB{dc, cc, lun, rn, bl, Dl()}))
    bytes.push_back(b);
  for (uint8_t b : data)
    bytes.push_back(b);
  return bytes;
}

// A line of 0 or less means the error belongs to no single line, and the message goes out without
// the prefix.
ScriptError::ScriptError(int line, const std::string& message)
    : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + message : message),
      line_(line) {}

namespace {

// A cursor over one line. It only views the text, so the caller's buffer must outlive it. Failures
// leave through Fail(), which adds the line number.
class LineParser {
 public:
  LineParser(std::string_view text, int line) : text_(text), line_(line) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
      ++pos_;
  }
  // Also moves past blanks, so after a false result pos_ is on a real character and callers may
  // index text_ directly. A '#' counts as the end here, but not inside quotes, where Data() reads
  // without calling this.
  bool AtEnd() {
    SkipBlanks();
    return pos_ >= text_.size() || text_[pos_] == '#';
  }
  char Peek() { return AtEnd() ? '\0' : text_[pos_]; }
  // Returns an empty view, without moving past the delimiter, when one comes first.
  std::string_view Word() {
    SkipBlanks();
    size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != '\t' && text_[pos_] != ':' &&
           text_[pos_] != '#' && text_[pos_] != '"')
      ++pos_;
    return text_.substr(start, pos_ - start);
  }
  unsigned long Number(const char* what, unsigned long max) {
    std::string_view w = Word();
    unsigned long value = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
    // from_chars stops quietly at the first non-digit, so "12x" is caught only by comparing end. A
    // value too large for the type fails here too, not at the range check below.
    if (w.empty() || ec != std::errc() || end != w.data() + w.size())
      Fail(std::string("expected ") + what +
           (w.empty() ? "" : ", found \"" + std::string(w) + "\""));
    if (value > max)
      Fail(std::string(what) + " " + std::string(w) + " is above " + std::to_string(max));
    return value;
  }
  void Expect(char c) {
    SkipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != c) Fail(std::string("expected '") + c + "'");
    ++pos_;
  }
  // Hex pairs and quoted text may be mixed: 41 "a""b" 0D0A gives the bytes 41 61 22 62 0D 0A.
  void Data(std::vector<uint8_t>& out) {
    while (!AtEnd()) {
      if (text_[pos_] == '"') {
        ++pos_;
        for (;;) {
          if (pos_ >= text_.size()) Fail("text without its closing quote");
          char c = text_[pos_++];
          if (c == '"') {
            // A doubled quote stands for one quote character; the second is skipped and c is
            // stored below.
            if (pos_ < text_.size() && text_[pos_] == '"') {
              ++pos_;
            } else {
              break;
            }
          }
          out.push_back(static_cast<uint8_t>(c));
        }
        continue;
      }
      std::string_view w = Word();
      // Only a ':' can get here with an empty word. Without this check the loop would never
      // advance.
      if (w.empty()) Fail(std::string("unexpected '") + text_[pos_] + "'");
      if (w.size() % 2) Fail("\"" + std::string(w) + "\" is not a sequence of hexadecimal pairs");
      for (size_t i = 0; i < w.size(); i += 2) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(w.data() + i, w.data() + i + 2, value, 16);
        if (ec != std::errc() || end != w.data() + i + 2)
          Fail("\"" + std::string(w) + "\" is not a sequence of hexadecimal pairs");
        out.push_back(static_cast<uint8_t>(value));
      }
    }
  }
  [[noreturn]] void Fail(const std::string& message) { throw ScriptError(line_, message); }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int line_;
};

}  // namespace

SimScript ParseSimScript(std::string_view text) {
  SimScript script;
  long drop = -1;  // bytes, from a pending drop line
  int lineNo = 0;
  size_t start = 0;
  // The <= lets an empty last line through once; start becomes size + 1 after the last line, which
  // ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    start = end == std::string_view::npos ? text.size() + 1 : end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    LineParser p(line, lineNo);
    if (p.AtEnd()) continue;
    // The first character decides: a letter starts a directive, anything else must be an exchange.
    // The cast matters because isalpha is undefined for negative char values.
    if (std::isalpha(static_cast<unsigned char>(p.Peek()))) {
      std::string_view word = p.Word();
      if (word == "drop") {
        drop = static_cast<long>(p.Number("a byte count", 0x7FFFFFFF));
      } else if (word == "wait" || word == "pause") {
        SimStep step;
        step.kind = word == "wait" ? SimStep::Kind::wait : SimStep::Kind::pause;
        step.wait = std::chrono::milliseconds(p.Number("milliseconds", 86'400'000));
        script.steps.push_back(std::move(step));
      } else {
        p.Fail("unknown directive \"" + std::string(word) + "\"");
      }
      if (!p.AtEnd()) p.Fail("unexpected text after the directive");
      continue;
    }
    SimStep step;
    SimExchange& e = step.exchange;
    e.line = lineNo;
    e.dc = static_cast<uint8_t>(p.Number("DC", 255));
    e.cc = static_cast<uint8_t>(p.Number("CC", 255));
    e.lun = static_cast<uint8_t>(p.Number("LUN", 255));
    e.rn = static_cast<uint16_t>(p.Number("RN", 65535));
    e.bl = static_cast<uint16_t>(p.Number("BL", 65535));
    // The colon is needed only when something follows the five numbers; an exchange may have no
    // data.
    if (!p.AtEnd()) {
      p.Expect(':');
      p.Data(e.data);
      if (e.data.size() > 65535) p.Fail("more than 65535 data bytes");
    }
    // Two nibbles cross per byte, so "drop 3" gives 6. Zero is a real drop point, hence -1 for
    // none. The value outlasts wait and pause lines and applies to the next exchange only.
    if (drop >= 0) e.dropAfterNibbles = static_cast<uint32_t>(drop * 2);
    drop = -1;
    script.steps.push_back(std::move(step));
  }
  return script;
}

SimScript LoadSimScript(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScriptError(0, "cannot read the script " + path);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  return ParseSimScript(text);
}

// Only a reply shows status and data: status 0 with bytes 41 0D gives "status=0 len=2 data=410D".
std::string FormatOutcome(const SimOutcome& outcome) {
  switch (outcome.kind) {
    case SimOutcome::Kind::silent:
      return "silent";
    case SimOutcome::Kind::broken:
      return "broken";
    case SimOutcome::Kind::reply:
      break;
  }
  static const char* kDigits = "0123456789ABCDEF";
  std::string s = "status=" + std::to_string(outcome.status) +
                  " len=" + std::to_string(outcome.data.size()) + " data=";
  for (uint8_t b : outcome.data) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

}  // namespace vexil
