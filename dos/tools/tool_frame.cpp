// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/tools/tool_frame.h"

#include "common/vexil/error.h"
#include "common/vexil/program_output.h"
#include "common/vexil/save_files.h"
#include "convert/format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vexil::dostools {

namespace fs = std::filesystem;

namespace {

// An empty argument is no option, so SplitCommandLine takes it as the file name. A lone "-" or "/"
// is an option that carries no letters.
bool IsOption(const std::string& arg) {
  if (arg.empty()) return false;
  if (arg[0] == '-') return true;
  return arg[0] == '/' && arg.find('/', 1) == std::string::npos;
}

// Index where the file-name part of a path begins.
size_t NamePartStart(const std::string& path) {
  // A path that ends in "/" gives its own length, so the name part is then empty.
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// An empty file gives an empty string, which callers can tell from the empty optional of a failed
// read.
std::optional<std::string> ReadWhole(const std::string& path) {
  std::error_code ec;
  // Opening a directory for reading can succeed on POSIX systems, so it is turned away before the
  // stream is made.
  if (fs::is_directory(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  // The sizes must be compared first: this form of std::equal reads as many characters from b as a
  // has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperAscii(x) == UpperAscii(y);
         });
}

}  // namespace

CommandLine SplitCommandLine(const std::vector<std::string>& args) {
  CommandLine cmd;
  for (const auto& arg : args) {
    // This test has to precede IsOption, which accepts "--help" too. A bare "--" fails the length
    // test and lands among the short options, where OptionLetters makes "-" of it.
    if (arg.size() > 2 && arg.starts_with("--")) {
      cmd.longOptions.push_back(arg);
    } else if (IsOption(arg)) {
      cmd.options.push_back(arg);
    } else {
      cmd.file = arg;
      break;
    }
  }
  return cmd;
}

std::optional<int> AnswerLongOptions(const CommandLine& cmd, std::string_view program,
                                     std::string_view tag, std::string_view help, std::string& out,
                                     std::string& err) {
  if (cmd.longOptions.empty()) return std::nullopt;
  const std::string& option = cmd.longOptions.front();
  if (option == "--help") {
    out += help;
    return 0;
  }
  if (option == "--version") {
    out += VersionLine(program) + "\n";
    return 0;
  }
  err += std::string(tag) + ": Illegal option: " + option + "\n";
  return 1;
}

// substr(1) cannot throw, because IsOption refuses empty arguments. "/E" and "-LP" together give
// "ELP".
std::string OptionLetters(const CommandLine& cmd) {
  std::string letters;
  for (const auto& opt : cmd.options)
    letters += opt.substr(1);
  return letters;
}

InputName WithDefaultExt(const std::string& arg, std::string_view ext) {
  size_t start = NamePartStart(arg);
  std::string_view namePart = std::string_view(arg).substr(start);
  // The window is one longer than the kept name, so a "." right behind 80 characters still counts.
  // Dots in the folder don't: "a.b/prog" with ".PGM" becomes "a.b/prog.PGM".
  if (namePart.substr(0, 81).find('.') != std::string_view::npos) return {arg, false};
  return {arg.substr(0, start) + std::string(namePart.substr(0, 80)) + std::string(ext), true};
}

std::string StemOf(const std::string& name) {
  size_t start = NamePartStart(name);
  std::string namePart = name.substr(start);
  // Without a "." find returns npos, the largest size_t, so the minimum is 80.
  namePart = namePart.substr(0, std::min(namePart.find('.'), size_t{80}));
  return name.substr(0, start) + namePart;
}

std::optional<InputFile> ReadInput(const InputName& name) {
  if (auto bytes = ReadWhole(name.name)) return InputFile{name.name, std::move(*bytes)};
  // A name typed with its own extension is taken literally, without the search below.
  if (!name.extAdded) return std::nullopt;
  fs::path wanted(name.name);
  fs::path folder = wanted.parent_path().empty() ? fs::path(".") : wanted.parent_path();
  std::string wantedName = wanted.filename().string();
  std::vector<fs::path> matches;
  std::error_code ec;
  // The error_code forms keep a missing or unreadable folder from throwing; the loop just ends
  // with what it has found.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (EqualNoCase(it->path().filename().string(), wantedName)) matches.push_back(it->path());
  }
  // Directory order is unspecified. Sorting makes the choice repeatable when several spellings
  // exist: prog.B60 comes before prog.b60.
  std::sort(matches.begin(), matches.end());
  for (const auto& match : matches) {
    // Iterating "." yields "./prog.b60"; a name typed without a folder is given back without one.
    std::string path = wanted.parent_path().empty() ? match.filename().string() : match.string();
    if (auto bytes = ReadWhole(path)) return InputFile{path, std::move(*bytes)};
  }
  return std::nullopt;
}

bool SameFile(const std::string& a, const std::string& b) {
  // This needs no files on disk, so it also holds for an output that does not exist yet.
  if (EqualNoCase(a, b)) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

bool CreateEmptyFile(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  return static_cast<bool>(out);
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return false;
  // An existing file that may not be written stays as it is, as it would for a direct write.
  if (fs::exists(path, ec) && access(path.c_str(), W_OK) != 0) return false;
  RemoveStaleSaves(fs::path(ThroughLinks(path)).parent_path());
  return WriteReplacing(path, bytes);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // next keeps the start of the following line before end is moved for a last line without a
    // line feed. Text that ends in a line feed adds no empty line: "A\n" is one line, "A\n\n" two.
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // next differs from end only when a line feed was found, so a carriage return at the very end
    // of the text stays. One is dropped per line: "A\r\r\n" keeps "A\r".
    if (next != end && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    pos = next;
  }
  return lines;
}

void AppendNumber(std::string& out, long value, int width) {
  char digits[24];
  int n = 0;
  // Negating the smallest long would overflow, so the magnitude is formed in unsigned arithmetic.
  unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : value;
  // The body runs at least once, so 0 gives "0". Digits are stored lowest first and copied out
  // backwards.
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (value < 0) digits[n++] = '-';
  // The sign counts towards the width: -42 in width 5 gets two blanks. A number wider than the
  // field is written whole.
  if (width > n) out.append(static_cast<size_t>(width - n), ' ');
  while (n)
    out += digits[--n];
}

std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring call uses up its argument list, so it works on a copy and args stays fresh for
  // the real write.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The extra 1 makes room for the terminating zero, which falls on the string's own terminator.
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
  va_end(args);
  return out;
}

std::optional<Bytes> RealConstant(std::string_view text) {
  try {
    auto constant = EncodeRealConstant(text);
    // The bytes are copied out because constant ends with this block.
    return Bytes(constant.span().begin(), constant.span().end());
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace vexil::dostools
