// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/basic_tokens.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/support.h"

namespace vexil {
namespace {

// Copies each text into a string, so the result does not depend on how long the callback's views
// stay valid.
std::vector<std::pair<std::string, uint16_t>> Extensions(std::string_view text) {
  std::vector<std::pair<std::string, uint16_t>> out;
  EnumTokenExtensions(text, [&](std::string_view t, uint16_t c) { out.emplace_back(t, c); });
  return out;
}

TEST(TokenExtensions, LinesAndTheirCodes) {
  using V = std::vector<std::pair<std::string, uint16_t>>;
  // The value is read as hex and its two low bytes are swapped: A5 is 0x00A5 and becomes 0xA500,
  // while A500 becomes 0x00A5.
  EXPECT_EQ(Extensions("FOO:A5"), (V{{"FOO", 0xA500}}));
  EXPECT_EQ(Extensions("FOO:A500\r\nBAR:804F\n"), (V{{"FOO", 0x00A5}, {"BAR", 0x4F80}}));
  // Text exactly as written; the first colon splits; the value's low 16 bits count.
  EXPECT_EQ(Extensions(" a b:c\nx:12345678\n:A500\nT:1:2"),
            (V{{" a b", 0x0C00}, {"x", 0x7856}, {"", 0xA5}}));
  // Nine hex digits are too many, and the line is dropped, not cut short.
  EXPECT_EQ(Extensions("no colon\nBAD:xyz\nEMPTY:\nTOOBIG:123456789\n"), V{});
}

TEST(TokenTable, VariantsAndTheCompressorsExtraSpelling) {
  BasicTokenTexts qx60(true, {}, {});
  BasicTokenTexts rz20(false, {}, {});
  EXPECT_EQ(*qx60.Find(0xFB), "REC");
  EXPECT_EQ(*rz20.Find(0xFB), "BEEP");
  EXPECT_EQ(*qx60.Find(0xE9), "SINH");
  EXPECT_FALSE(rz20.Find(0xE9));
  EXPECT_FALSE(qx60.Find(0x96));
  EXPECT_EQ(*rz20.Find(0x96), "ATTACH");
  EXPECT_EQ(*qx60.Find(0x4180), "DELETE");
  EXPECT_EQ(*qx60.Find(0x00), ":");

  BasicKeywordMap words(true, {}, {});
  // Both spellings compress to one code, but 0x4180 lists back as DELETE alone.
  EXPECT_EQ(words.Find("DEL"), 0x4180);
  EXPECT_EQ(words.Find("DELETE"), 0x4180);
  EXPECT_EQ(words.Find("<>"), 0xB3);
  EXPECT_EQ(words.Find("print"), -1);
  EXPECT_EQ(BasicKeywordMap(false, {}, {}).Find("REC"), 0xEC);

  // Both maps come from one enumeration: every text lists back from its code.
  for (bool variant : {true, false}) {
    BasicTokenTexts texts(variant, {}, {});
    BasicKeywordMap map(variant, {}, {});
    EnumBuiltInBasicTokens(
        [&](std::string_view text, uint16_t code) {
          ASSERT_TRUE(texts.Find(code)) << text;
          EXPECT_EQ(*texts.Find(code), text);
          EXPECT_EQ(map.Find(text), code) << text;
        },
        variant);
  }
}

TEST(TokenTable, ExtensionFileClashesKeepTheFirstEntry) {
  test::TempDir dir;
  std::string file = "PRINT:8A00\nNEWA:8A00\nDEL:A500\n";
  // Many entries, beyond what the fast table holds alone.
  for (int i = 0; i < 1500; ++i)
    file += "X" + std::to_string(i) + ":" + std::to_string(1000 + i) + "\n";
  file += "AVERYLONGTOKENTEXT:A600\nAVERYLONGTOKENTEXT:A700\nX1499:A800\n";
  test::WriteText(dir / "t.crn", file);
  std::vector<std::string> words, codes;
  BasicKeywordMap map(true, (dir / "t.crn").string(),
                      [&](const std::string& s) { words.push_back(s); });
  BasicTokenTexts texts(true, (dir / "t.crn").string(),
                        [&](const std::string& s) { codes.push_back(s); });

  EXPECT_EQ(map.Find("PRINT"), 0x8A);
  EXPECT_EQ(map.Find("NEWA"), 0x8A);
  EXPECT_EQ(map.Find("DEL"), 0x4180);
  EXPECT_EQ(map.Find("X0"), 0x0010);
  EXPECT_EQ(map.Find("X1499"), 0x9924);
  EXPECT_EQ(map.Find("AVERYLONGTOKENTEXT"), 0xA6);
  EXPECT_EQ(words, (std::vector<std::string>{"Duplicate key PRINT in tokenlist",
                                             "Duplicate key DEL in tokenlist",
                                             "Duplicate key AVERYLONGTOKENTEXT in tokenlist",
                                             "Duplicate key X1499 in tokenlist"}));
  EXPECT_EQ(*texts.Find(0x8A), "PRINT");
  // NEWA is a new text but reuses the code of PRINT, so it clashes here and not in the keyword
  // map. Only the first two reports are pinned down.
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes[0], "Duplicate key 008A in tokenlist");
  EXPECT_EQ(codes[1], "Duplicate key 008A in tokenlist");
}

}  // namespace
}  // namespace vexil
