// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/lbserv/config.h"
#include "common/vexil/ascii.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/vexil/program_output.h"

namespace vexil::lbserv {

namespace {

constexpr std::array<const char*, 5> kKeywords = {"LINKPORT", "PRINTERPORT", "PR510-REPLACE?",
                                                  "SKIPTOTOPOFFORM?", "ALLOWOUTSIDEPATHS?"};
// The order follows kKeywords, because FindKeyword turns an index into the enum value; kNotKeyword
// comes last and so lies outside the list.
enum Keyword {
  kLinkPort,
  kPrinterPort,
  kPr510Replace,
  kSkipTopOfForm,
  kAllowOutsidePaths,
  kNotKeyword
};

// Bits of parseFlag in ConfigureLbserv: they carry over from the command line to the file, so a
// second choice in either place is caught.
constexpr uint8_t kLinkChosen = 0x01;
constexpr uint8_t kPrinterChosen = 0x02;

constexpr std::array<uint16_t, 3> kStandardPorts = {0x378, 0x278, 0x3BC};

// The comparison is exact; it works for files in small letters because ReadConfigLines has put
// them in capitals.
Keyword FindKeyword(const std::string& word) {
  for (size_t i = 0; i < kKeywords.size(); ++i) {
    if (word == kKeywords[i]) return static_cast<Keyword>(i);
  }
  return kNotKeyword;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsOptionArgument(const std::string& arg) {
  return !arg.empty() && (arg[0] == '/' || arg[0] == '-');
}

// Keyword and value of a configuration line, or kNotKeyword.
Keyword ParseLine(const std::string& line, std::string& value) {
  if (!line.empty() && line[0] == '*') return kNotKeyword;
  std::vector<std::string> words = SplitWords(line);
  if (words.empty()) return kNotKeyword;
  Keyword k = FindKeyword(words[0]);
  // The second word is skipped unread: "LINKPORT = 1" gives the value 1, while "LINKPORT 1" gives
  // none and "LINKPORT=1" is a single word and no keyword.
  value = words.size() > 2 ? words[2] : std::string();
  return k;
}

constexpr int kNoConfigFile = 4;  // the exit code when the configuration file cannot be opened

// More than any configuration file holds; the rest of a bigger file is not read.
constexpr size_t kMaxConfigBytes = 1 << 20;

// A folder, a device or a pipe is no configuration file: reading one fails, or never ends.
std::optional<std::string> ReadFile(const std::string& name) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec)) return std::nullopt;
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content(kMaxConfigBytes, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  // A file shorter than the buffer sets eof and fail, which is expected; only bad means a read
  // error.
  if (in.bad()) return std::nullopt;
  content.resize(static_cast<size_t>(in.gcount()));
  return content;
}

// The first character of a keyword's value; NUL when the line has no value.
char FirstChar(const std::string& value) {
  return value.empty() ? '\0' : value[0];
}

// The lines of the configuration file a command line names; nothing, after the message, when it
// cannot be opened.
std::optional<std::vector<std::string>> OpenConfiguration(const std::string& arg,
                                                          std::ostream& out) {
  const std::string fileName = ConfigFileName(arg);
  std::optional<std::string> content = ReadFile(fileName);
  if (!content) {
    out << "Error: Cannot open configuration file: " << fileName << "\n";
    return std::nullopt;
  }
  return ReadConfigLines(*content);
}

const std::vector<const char*> kLbservOptions = {
    "Usage: lbserv [/0][/1][/2][/r][/s][/p#][/?]    or",
    "       lbserv configfile[.cfg]",
    "",
    "  [/0] parallel port used is primary port (x378) [default].",
    "  [/1] parallel port used is secondary port (x278)",
    "  [/2] parallel port used is on Monochrome Display Adapter.",
    "  [/p#] PC printer connected to port # (0,1,2).",
    "  [/r] PR-510 redirected to Video Display.",
    "  [/s] Disable Top-of-form skip on printer device.",
    "  [/?] Display this screen."};
const std::vector<const char*> kLbservQxOptions = {
    "Usage: lbservqx [/0][/r]",
    "       lbservqx configfile[.cfg]",
    "",
    "  [/0] parallel port used is QX PC parallel port.",
    "  [/r] PR-510 messages redirected to video display.",
    "  [/?] Display this screen."};
const std::vector<const char*> kLbminiOptions = {"Usage: lbmini", "",
                                                 "  [/?] Display this screen."};
const std::vector<const char*> kLongOptions = {
    "  [--dir DIR] Serve the folder DIR instead of the current one.",
    "  [--help] Display this screen.", "  [--version] Show the version."};

void PrintUsage(std::ostream& out, const std::string& banner, const std::vector<const char*>& lines,
                bool withLong) {
  out << "\n" << banner << "\n\n";
  for (const char* line : lines)
    out << line << "\n";
  if (withLong)
    for (const char* line : kLongOptions)
      out << line << "\n";
  out << "\n\n";
}

bool IsLongOption(const std::string& arg) {
  return arg.size() > 2 && arg.starts_with("--");
}

// --dir DIR or --dir=DIR at args[at]: the folder goes to folder and at moves past it. The exit
// code, after the message, when the folder is missing.
std::optional<int> TakeDirOption(const std::vector<std::string>& args, size_t& at,
                                 std::string_view program, std::string& folder, std::ostream& out) {
  const std::string& arg = args[at];
  if (arg.starts_with("--dir=")) {
    folder = arg.substr(6);
  } else if (at + 1 < args.size()) {
    folder = args[++at];
  } else {
    folder.clear();
  }
  if (!folder.empty()) return std::nullopt;
  out << UpperAscii(program) << ": --dir needs a folder\n";
  return 1;
}

bool IsDirOption(const std::string& arg) {
  return arg == "--dir" || arg.starts_with("--dir=");
}

// --help and --version; any other long option is refused with "TAG: Illegal option: --NAME".
int AnswerLongOption(const std::string& arg, std::string_view program, const std::string& banner,
                     const std::vector<const char*>& lines, std::ostream& out) {
  if (arg == "--help") {
    PrintUsage(out, banner, lines, true);
    return 0;
  }
  if (arg == "--version") {
    out << banner << "\n" << VersionLine(program) << "\n";
    return 0;
  }
  out << UpperAscii(program) << ": Illegal option: " << arg << "\n";
  return 1;
}

}  // namespace

std::string LbservBanner() {
  return "LBSERV Version 1.0 - Slotbus peripheral server";
}
std::string LbservQxBanner() {
  return "LBSERVQX Version 1.0 - Slotbus peripheral server for the QX PC";
}
std::string LbminiBanner() {
  return "LBMINI Version 1.23 - compact Slotbus peripheral server";
}

std::vector<std::string> ReadConfigLines(const std::string& content) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : content) {
    if (c == '\n' || c == '\0') {
      lines.push_back(line);
      line.clear();
    } else if (line.size() < 81) {
      line += UpperAscii(c);
    }
  }
  return lines;
}

std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i]))
      ++i;
    if (i == line.size()) break;
    size_t start = i;
    while (i < line.size() && !IsBlank(line[i]))
      ++i;
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string ConfigFileName(const std::string& name) {
  // A dot anywhere in the first 81 characters counts, one in a folder name too: "server" becomes
  // "server.CFG", but "../server" stays as it is. A name without such a dot is cut to 80
  // characters before the ending is added.
  if (name.substr(0, 81).find('.') != std::string::npos) return name;
  return name.substr(0, 80) + ".CFG";
}

std::optional<int> AnswerLbminiOptions(const std::vector<std::string>& args, std::ostream& out,
                                       std::string& servedFolder) {
  for (size_t at = 0; at < args.size(); ++at) {
    const std::string& arg = args[at];
    if (IsDirOption(arg)) {
      if (auto code = TakeDirOption(args, at, "lbmini", servedFolder, out)) return code;
      continue;
    }
    if (IsLongOption(arg))
      return AnswerLongOption(arg, "lbmini", LbminiBanner(), kLbminiOptions, out);
    if (arg == "/?" || arg == "-?") {
      PrintUsage(out, LbminiBanner(), kLbminiOptions, false);
      return 0;
    }
  }
  return std::nullopt;
}

std::optional<int> ConfigureLbserv(const std::vector<std::string>& args, ServerSettings& settings,
                                   std::ostream& out, std::string_view program) {
  uint8_t parseFlag = 0;
  int linkNumber = 0;
  settings = ServerSettings{};

  auto exitWith = [&out](const char* text) {
    out << text << "\n";
    return std::optional<int>(1);
  };
  auto chooseLink = [&](int number) -> std::optional<int> {
    if (parseFlag & kLinkChosen) return exitWith("LBSERV: Linkport already selected.");
    settings.dataLatch = kStandardPorts[static_cast<size_t>(number)];
    linkNumber = number;
    parseFlag |= kLinkChosen;
    return std::nullopt;
  };

  size_t argIndex = 0;
  for (; argIndex < args.size() && IsOptionArgument(args[argIndex]); ++argIndex) {
    const std::string& arg = args[argIndex];
    if (IsDirOption(arg)) {
      if (auto code = TakeDirOption(args, argIndex, program, settings.servedFolder, out))
        return code;
      continue;
    }
    if (IsLongOption(arg))
      return AnswerLongOption(arg, program, LbservBanner(), kLbservOptions, out);
    for (size_t i = 1; i < arg.size(); ++i) {
      char c = arg[i];
      switch (UpperAscii(c)) {
        case '0':
        case '1':
        case '2':
          if (auto code = chooseLink(c - '0')) return code;
          break;
        case '?':
          PrintUsage(out, LbservBanner(), kLbservOptions, false);
          return 0;
        case 'P':
          if (parseFlag & kPrinterChosen) return exitWith("LBSERV: Print port already selected.");
          parseFlag |= kPrinterChosen;
          settings.prnNum = 0;
          if (i + 1 < arg.size()) {
            char next = arg[i + 1];
            if (next >= '0' && next <= '2') {
              settings.prnNum = static_cast<uint8_t>(next - '0');
              ++i;
            } else if (next == 'C') {
              settings.flags |= kFlagNoPortCheck;
              ++i;
            }
          }
          break;
        case 'R':
          settings.flags |= kFlagPr510ToScreen;
          break;
        case 'S':
          settings.flags &= static_cast<uint8_t>(~kFlagTopOfForm);
          break;
        default:
          out << "LBSERV: Illegal option: " << c << "\n";
          return 1;
      }
    }
  }

  if (argIndex < args.size()) {
    std::optional<std::vector<std::string>> lines = OpenConfiguration(args[argIndex], out);
    if (!lines) return kNoConfigFile;
    int fileLinkNumber = 0;
    for (const std::string& line : *lines) {
      std::string value;
      switch (ParseLine(line, value)) {
        case kLinkPort: {
          const char v = FirstChar(value);
          fileLinkNumber = v == '1' ? 1 : v == '2' ? 2 : 0;
          if (auto code = chooseLink(fileLinkNumber)) return code;
          break;
        }
        case kPrinterPort: {
          const char v = FirstChar(value);
          bool digit = v >= '0' && v <= '2';
          settings.prnNum = digit ? static_cast<uint8_t>(v - '0') : 0;
          if (parseFlag & kPrinterChosen) return exitWith("LBSERV: Print port already selected.");
          if (digit) parseFlag |= kPrinterChosen;
          break;
        }
        case kPr510Replace:
          if (value == "YES") settings.flags |= kFlagPr510ToScreen;
          break;
        case kSkipTopOfForm:
          if (value == "NO") settings.flags &= static_cast<uint8_t>(~kFlagTopOfForm);
          break;
        case kAllowOutsidePaths:
          if (value == "YES") settings.allowOutsidePaths = true;
          break;
        case kNotKeyword:
          break;
      }
    }
    // The file's own link number is compared, whatever the command line chose.
    if (settings.prnNum == fileLinkNumber)
      return exitWith("LBSERV: Printer port and Link Port are identical.");
  } else if (settings.prnNum == linkNumber) {
    return exitWith("LBSERV: Printer port and Link Port are identical.");
  }
  return std::nullopt;
}

std::optional<int> ConfigureLbservQx(const std::vector<std::string>& args, ServerSettings& settings,
                                     std::ostream& out) {
  settings = ServerSettings{};
  settings.kind = LinkKind::maker;
  bool standardAllowed = false;

  size_t argIndex = 0;
  for (; argIndex < args.size() && IsOptionArgument(args[argIndex]); ++argIndex) {
    const std::string& arg = args[argIndex];
    if (IsDirOption(arg)) {
      if (auto code = TakeDirOption(args, argIndex, "lbservqx", settings.servedFolder, out))
        return code;
      continue;
    }
    if (IsLongOption(arg))
      return AnswerLongOption(arg, "lbservqx", LbservQxBanner(), kLbservQxOptions, out);
    for (size_t i = 1; i < arg.size(); ++i) {
      char c = arg[i];
      char u = UpperAscii(c);
      if (u == '0') {
        settings.kind = LinkKind::maker;
      } else if (u == 'R') {
        settings.flags |= kFlagPr510ToScreen;
      } else if (u == '?') {
        PrintUsage(out, LbservQxBanner(), kLbservQxOptions, false);
        return 0;
      } else if (u == 'B') {
        standardAllowed = true;
      } else if (standardAllowed && u >= '1' && u <= '3') {
        settings.kind = LinkKind::standard;
        settings.dataLatch = kStandardPorts[static_cast<size_t>(u - '1')];
      } else {
        out << "LBSERVQX: Illegal option: " << c << "\n";
        return 1;
      }
    }
  }

  if (argIndex < args.size()) {
    std::optional<std::vector<std::string>> lines = OpenConfiguration(args[argIndex], out);
    if (!lines) return kNoConfigFile;
    for (const std::string& line : *lines) {
      std::string value;
      Keyword k = ParseLine(line, value);
      if (k == kLinkPort) {
        const char v = FirstChar(value);
        if (v == '1' || v == '2') {
          settings.kind = LinkKind::standard;
          settings.dataLatch = v == '1' ? 0x278 : 0x378;
        } else {
          settings.kind = LinkKind::maker;
        }
      } else if (k == kPr510Replace && value == "YES") {
        settings.flags |= kFlagPr510ToScreen;
      } else if (k == kAllowOutsidePaths && value == "YES") {
        settings.allowOutsidePaths = true;
      }
    }
  }
  return std::nullopt;
}

}  // namespace vexil::lbserv
