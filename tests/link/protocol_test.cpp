// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/protocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexil::test {
namespace {

// Checks the conversion between raw message bytes and the PAB and TInfo structures in both
// directions, including byte order and data that stops early.
TEST(Protocol, CommandMessageFieldsAreLittleEndianAndSurviveARoundTrip) {
  // RN 01 02 reads as 0x0201, and DL FF 80 as 0x80FF, which must stay positive.
  const std::array<uint8_t, kPabSize> bytes{101, 4, 7, 0x01, 0x02, 0x50, 0x00, 0xFF, 0x80};
  const PAB p = ReadPab(bytes);
  EXPECT_EQ(p.DC, 101);
  EXPECT_EQ(p.CC, 4);
  EXPECT_EQ(p.LUN, 7);
  EXPECT_EQ(p.RN, 0x0201);
  EXPECT_EQ(p.BL, 80);
  EXPECT_EQ(p.DL, 0x80FF);
  EXPECT_EQ(WritePab(p), bytes);
}

TEST(Protocol, OpenDataGivesZeroForFieldsItHasNoByteFor) {
  struct Case {
    std::vector<uint8_t> data;
    uint16_t recLen;
    uint8_t mode;
    std::string s;
  };
  // The last case holds a NUL inside the name; the expected string is built with its length, 3, so
  // that the B after it counts.
  const Case cases[] = {
      {{}, 0, 0, ""},
      {{0x34}, 0x34, 0, ""},
      {{0x34, 0x12}, 0x1234, 0, ""},
      {{80, 0, mode::kOutput}, 80, mode::kOutput, ""},
      {{0, 1, mode::kInput | mode::kInternal, 'A', 0, 'B'}, 256, 0x48, std::string("A\0B", 3)},
  };
  for (const Case& c : cases) {
    const TInfo info = ReadOpenInfo(c.data);
    EXPECT_EQ(info.RecLen, c.recLen) << c.data.size();
    EXPECT_EQ(info.Mode, c.mode) << c.data.size();
    EXPECT_EQ(info.s, c.s) << c.data.size();
  }
  // 300 is 0x012C, so 2C goes out before 01; the mode byte and the name follow with no terminator.
  const TInfo full{300, mode::kUpdate | mode::kRelative, "DATA"};
  const std::vector<uint8_t> expected{0x2C, 0x01, 0xE0, 'D', 'A', 'T', 'A'};
  EXPECT_EQ(WriteOpenInfo(full), expected);
  EXPECT_EQ(OpenReplyData(0x0150, 3), (std::array<uint8_t, 4>{0x50, 0x01, 3, 0}));
}

}  // namespace
}  // namespace vexil::test
