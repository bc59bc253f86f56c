// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/dos/lbserv_sim_util.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vexil::lbserv::test {

namespace {

// Runs a text-mode program against the simulator and turns what it leaves behind into a SimRun.
// RunSim writes the handheld's script, clears old output files, passes the three paths through
// environment variables and starts the program under timeout. Only after the program has ended are
// the replies and the register trace read back and parsed. LastWrites and Writes work on that
// stored trace alone.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A file that cannot be opened gives an empty string, so a run that left no output ends in empty
// lists.
std::string ReadIfThere(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::map<uint16_t, uint8_t> SimRun::LastWrites() const {
  std::map<uint16_t, uint8_t> last;
  // The trace is in time order, so a later write replaces an earlier one: 10 and then 0 to port
  // 278 leaves 0.
  for (const RegisterAccess& a : trace) {
    if (a.write) last[a.port] = a.value;
  }
  return last;
}

std::vector<RegisterAccess> SimRun::Writes() const {
  std::vector<RegisterAccess> writes;
  for (const RegisterAccess& a : trace) {
    if (a.write) writes.push_back(a);
  }
  return writes;
}

SimRun RunSim(const vexil::test::TempDir& dir, const std::string& program,
              const std::vector<std::string>& args, const std::string& script,
              const std::string& simOptions, const std::vector<std::string>& env,
              const std::string& input) {
  const auto scriptFile = dir / "handheld.script";
  const auto repliesFile = dir / "replies.out";
  const auto traceFile = dir / "registers.trace";
  vexil::test::WriteText(scriptFile, script);
  // Without the removal, a second run in the same folder could read back the output of the first.
  std::filesystem::remove(repliesFile);
  std::filesystem::remove(traceFile);
  std::string options = "convention=dos,patience=50";
  if (!simOptions.empty()) options += "," + simOptions;
  std::vector<std::string> fullEnv = {"VEXIL_PORT=sim," + options + ":" + scriptFile.string(),
                                      "VEXIL_SIM_OUT=" + repliesFile.string(),
                                      "VEXIL_SIM_TRACE=" + traceFile.string()};
  fullEnv.insert(fullEnv.end(), env.begin(), env.end());
  std::vector<std::string> fullArgs = {"60", (vexil::test::BinDir() / program).string()};
  fullArgs.insert(fullArgs.end(), args.begin(), args.end());

  SimRun r;
  r.run = vexil::test::RunProgram("/usr/bin/timeout", fullArgs, dir.path(), input, fullEnv);
  r.replies = Lines(ReadIfThere(repliesFile));
  for (const std::string& line : Lines(ReadIfThere(traceFile))) {
    std::istringstream in(line);
    std::string kind, port, value;
    in >> kind >> port >> value;
    RegisterAccess a;
    // A line "W 27A 8" becomes a write of 0x08 to port 0x27A; any other first word counts as a
    // read.
    a.write = kind == "W";
    a.port = static_cast<uint16_t>(std::strtoul(port.c_str(), nullptr, 16));
    a.value = static_cast<uint8_t>(std::strtoul(value.c_str(), nullptr, 16));
    r.trace.push_back(a);
  }
  return r;
}

}  // namespace vexil::lbserv::test
