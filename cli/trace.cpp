// SPDX-License-Identifier: GPL-3.0-or-later
// vexil trace decode: the exchanges of a bus trace (--log) or a recording (--record), decoded.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "cli/args.h"
#include "cli/command.h"
#include "server/bus_decoder.h"

namespace vexil::cli {
namespace {

constexpr const char* kUsage =
    "usage: vexil trace decode FILE [--format text|csv|json|sim] [--device N] [--status N] "
    "[--statuses desktop|text-mode]\n";

bool ByteValue(const std::string& text, uint8_t& value) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int v = std::stoi(text);
  if (v > 255) return false;
  value = static_cast<uint8_t>(v);
  return true;
}

int RunTrace(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  Args args(argv, {"--format", "--device", "--status", "--statuses"});
  if (!args.ok() || args.positional().size() != 2 || args.positional()[0] != "decode") {
    if (!args.ok()) err << "vexil trace: " << args.error() << "\n";
    err << kUsage;
    return kExitUsage;
  }
  const std::string format = args.Get("--format", "text");
  if (format != "text" && format != "csv" && format != "json" && format != "sim") {
    err << "vexil trace: --format takes text, csv, json or sim, not " << format << "\n";
    return kExitUsage;
  }
  ExchangeFilter filter;
  for (const char* option : {"--device", "--status"}) {
    if (!args.Has(option)) continue;
    uint8_t value = 0;
    if (!ByteValue(args.Get(option), value)) {
      err << "vexil trace: " << option << " takes a number from 0 to 255, not " << args.Get(option)
          << "\n";
      return kExitUsage;
    }
    (std::string(option) == "--device" ? filter.device : filter.status) = value;
  }
  const std::string statuses = args.Get("--statuses", "desktop");
  if (statuses != "desktop" && statuses != "text-mode") {
    err << "vexil trace: --statuses takes desktop or text-mode, not " << statuses << "\n";
    return kExitUsage;
  }
  const StatusWords words = statuses == "desktop" ? StatusWords::desktop : StatusWords::textMode;

  const std::string& file = args.positional()[1];
  std::ifstream in(file, std::ios::binary);
  std::error_code ec;
  // A folder opens, but reads as no lines at all.
  if (!in || std::filesystem::is_directory(file, ec)) {
    err << "vexil trace: cannot read \"" << file << "\"\n";
    return kExitUsage;
  }
  // A file is read twice, to tell its form and to decode it an exchange at a time, so that
  // memory stays small whatever its size; what cannot be read twice (a pipe) is read whole.
  std::istringstream whole;
  std::istream* lines = &in;
  if (!in.seekg(0, std::ios::end) || in.tellg() < 0) {
    in.clear();
    whole.str(std::string(std::istreambuf_iterator<char>(in), {}));
    lines = &whole;
  }
  const auto eachLine = [&](const auto& f) {
    lines->clear();
    lines->seekg(0);
    for (std::string line; std::getline(*lines, line);) {
      if (line.ends_with('\r')) line.pop_back();
      f(std::string_view(line));
    }
  };
  bool log = false;
  eachLine([&](std::string_view line) { log = log || IsBusLogLine(line); });

  if (format == "csv") out << ExchangeCsvHeader() << "\r\n";
  if (format == "json") out << "[";
  if (format == "sim") out << "# replays the handheld's side of " << file << "\n";
  CommandNamer namer;
  bool first = true;
  TraceReader reader(log ? TraceReader::Form::busLog : TraceReader::Form::recording,
                     [&](const BusExchange& x) {
                       // Every exchange passes the namer, so that a filtered one is named from
                       // its open.
                       const std::string command = namer.Name(x);
                       if (!Matches(x, filter)) return;
                       if (format == "text") {
                         out << ExchangeText(x, command, words) << "\n";
                       } else if (format == "csv") {
                         out << ExchangeCsvRow(x, command, words) << "\r\n";
                       } else if (format == "json") {
                         out << (first ? "\n" : ",\n") << ExchangeJson(x, command, words);
                       } else {
                         out << ExchangeSim(x);
                       }
                       first = false;
                     });
  eachLine([&](std::string_view line) { reader.Line(line); });
  reader.Finish();
  if (format == "json") out << (first ? "]\n" : "\n]\n");
  out.flush();
  return out ? kExitOk : kExitFailed;
}

const Registrar reg{{"trace",
                     "trace decode FILE [--format text|csv|json|sim] [--device N] [--status N] "
                     "[--statuses desktop|text-mode]",
                     "decode the exchanges of a bus trace (--log) or a recording (--record)",
                     &RunTrace}};

}  // namespace
}  // namespace vexil::cli
