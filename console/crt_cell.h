// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One cell of the console: a character and its colours, and the colours by name.

#include <cstdint>

namespace vexil {

// 0x00BBGGRR: red in the low byte, blue in the high byte.
using CrtColor = uint32_t;

constexpr uint8_t RedOf(CrtColor c) {
  return static_cast<uint8_t>(c);
}
constexpr uint8_t GreenOf(CrtColor c) {
  return static_cast<uint8_t>(c >> 8);
}
constexpr uint8_t BlueOf(CrtColor c) {
  return static_cast<uint8_t>(c >> 16);
}
constexpr CrtColor RgbColor(uint8_t r, uint8_t g, uint8_t b) {
  return CrtColor{r} | CrtColor{g} << 8 | CrtColor{b} << 16;
}

namespace crt {
inline constexpr CrtColor kBlack = 0x00000000;
inline constexpr CrtColor kMaroon = 0x00000080;
inline constexpr CrtColor kGreen = 0x00008000;
inline constexpr CrtColor kOlive = 0x00008080;
inline constexpr CrtColor kNavy = 0x00800000;
inline constexpr CrtColor kPurple = 0x00800080;
inline constexpr CrtColor kTeal = 0x00808000;
inline constexpr CrtColor kGrey = 0x00808080;
inline constexpr CrtColor kSilver = 0x00C0C0C0;
inline constexpr CrtColor kRed = 0x000000FF;
inline constexpr CrtColor kLime = 0x0000FF00;
inline constexpr CrtColor kYellow = 0x0000FFFF;
inline constexpr CrtColor kBlue = 0x00FF0000;
inline constexpr CrtColor kFuchsia = 0x00FF00FF;
inline constexpr CrtColor kAqua = 0x00FFFF00;
inline constexpr CrtColor kWhite = 0x00FFFFFF;

// Hard limit of columns and rows; also the length of the key queue.
inline constexpr int kMaxCells = 256;
inline constexpr int kKeyBufferSize = 256;
}  // namespace crt

struct ScreenChar {
  char16_t Char = u' ';
  CrtColor Color = crt::kSilver;
  CrtColor BackColor = crt::kBlack;
  friend bool operator==(const ScreenChar&, const ScreenChar&) = default;
};

}  // namespace vexil
