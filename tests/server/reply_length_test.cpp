// SPDX-License-Identifier: GPL-3.0-or-later
// Every device of the build answers within the handheld's buffer length: opens, status queries,
// reads and closes with small buffer lengths, watched by the simulated handheld's protocol
// monitor.

#include <gtest/gtest.h>

#include <fstream>

#include "disk_rig.h"

namespace vexil::test {
namespace {

// The data length a reply line announces; -1 for an exchange without a reply.
int ReplyLength(const std::string& outcome) {
  const size_t at = outcome.find(" len=");
  if (outcome.rfind("status=", 0) != 0 || at == std::string::npos) return -1;
  return std::stoi(outcome.substr(at + 5));
}

std::vector<uint8_t> DeviceCodes() {
  DiskRig rig;
  ServerSetup setup;
  setup.dir = rig.dir.path();
  std::vector<uint8_t> codes = {device::kBus, device::kCloseAll};
  for (const DeviceEntry& e :
       BuildServer(rig.link, rig.host, rig.options, setup)->Devices().Entries())
    codes.push_back(e.code);
  return codes;
}

TEST(ReplyLength, EveryDeviceAnswersWithinTheBufferLength) {
  const std::vector<uint8_t> codes = DeviceCodes();
  ASSERT_GE(codes.size(), 10u);
  for (const uint16_t bl : std::initializer_list<uint16_t>{0, 1, 2, 3, 4}) {
    SCOPED_TRACE("BL " + std::to_string(bl));
    DiskRig rig;
    rig.options.comDevices.fill((rig.dir / "no-such-line").string());
    std::ofstream(rig.dir / "RAW.DAT") << "LINE ONE\r\nLINE TWO\r\n";
    std::vector<std::string> sent;
    for (uint8_t dc : codes) {
      const bool output = dc == device::kPr510 || dc == device::kPrinter || dc == device::kTrace ||
                          dc == device::kScreen;
      const uint8_t mode = output ? mode::kOutput : mode::kInput;
      const std::string name = dc == device::kProgram || dc == device::kData ? "RAW.DAT" : "";
      const SimExchange exchanges[] = {
          Cmd(dc, command::kOpen, 1, 0, bl, WriteOpenInfo(TInfo{0, mode, name})),
          Cmd(dc, command::kStatus, 1, 0, bl),
          Cmd(dc, command::kRead, 1, 0, bl),
          Cmd(dc, command::kStatus, 0, 0, bl),
          Cmd(dc, command::kClose, 1, 0, bl),
      };
      for (const SimExchange& e : exchanges) {
        rig.Queue(e);
        sent.push_back("DC " + std::to_string(dc) + " CC " + std::to_string(e.cc));
      }
    }
    const std::vector<std::string> outcomes = rig.Run();  // the monitor stays silent
    ASSERT_EQ(outcomes.size(), sent.size());
    int replies = 0;
    for (size_t i = 0; i < outcomes.size(); ++i) {
      EXPECT_NE(outcomes[i], "broken") << sent[i];
      EXPECT_LE(ReplyLength(outcomes[i]), bl) << sent[i] << ": " << outcomes[i];
      replies += ReplyLength(outcomes[i]) >= 0;
    }
    EXPECT_GT(replies, static_cast<int>(codes.size())) << rig.status.str();
  }
}

// The cut keeps the first BL bytes of what the device had to say, and its status.
TEST(ReplyLength, AReplyIsCutToItsFirstBytes) {
  DiskRig rig;
  std::ofstream(rig.dir / "RAW.DAT") << "ABCDEFGH";
  rig.Queue(Cmd(device::kProgram, command::kOpen, 1, 0, 2,
                WriteOpenInfo(TInfo{8, mode::kInput, "RAW.DAT"})));
  rig.Queue(
      Cmd(device::kClock, command::kOpen, 2, 0, 256, WriteOpenInfo(TInfo{0, mode::kInput, ""})));
  rig.Queue(Cmd(device::kClock, command::kStatus, 2, 0, 0));
  const std::vector<std::string> outcomes = rig.Run();
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[0], Reply(0, {8, 0}));  // the record length, without the record count
  EXPECT_EQ(ReplyLength(outcomes[2]), 0) << outcomes[2];
}

}  // namespace
}  // namespace vexil::test
