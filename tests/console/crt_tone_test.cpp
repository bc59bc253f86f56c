// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/crt_tone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "console/crt_console.h"
#include "tests/support/support.h"

namespace vexil {
namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  // Little-endian. The top byte is cast before the shift because a set high bit would not fit in
  // an int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
int16_t S16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int16_t>(b[at] | b[at + 1] << 8);
}

TEST(CrtTone, A441HzToneIsOnePeriodOf100Frames) {
  const std::vector<uint8_t> wav = ToneWav(441, 1.0L);
  // 44100 / 441 is 100 frames of 4 bytes, 400 bytes of samples behind a header of 46.
  ASSERT_EQ(wav.size(), 446u);
  EXPECT_EQ(test::Hex({wav.begin(), wav.begin() + 46}),
            "52 49 46 46 B6 01 00 00 57 41 56 45 66 6D 74 20 12 00 00 00 01 00 02 00 "
            "44 AC 00 00 10 B1 02 00 04 00 10 00 00 00 64 61 74 61 90 01 00 00");
  EXPECT_EQ(U32(wav, 42), 400u);
  // Frame k holds cos and sin of 2 pi k / n: the first is a little past the peak, the 25th is
  // a quarter period, the last closes the period.
  EXPECT_EQ(S16(wav, 46),
            static_cast<int16_t>(std::lround(std::cos(2 * std::numbers::pi / 100) * 32767)));
  EXPECT_EQ(S16(wav, 48),
            static_cast<int16_t>(std::lround(std::sin(2 * std::numbers::pi / 100) * 32767)));
  // Index 24 is frame 25, a quarter period: the cosine is 0 and the sine at its peak.
  EXPECT_EQ(S16(wav, 46 + 24 * 4), 0);
  EXPECT_EQ(S16(wav, 46 + 24 * 4 + 2), 32767);
  EXPECT_EQ(S16(wav, 446 - 4), 32767);
  EXPECT_EQ(S16(wav, 446 - 2), 0);
}

TEST(CrtTone, FrameCountAndVolume) {
  EXPECT_EQ(ToneFrames(1000), 44u);  // 44.1
  EXPECT_EQ(ToneFrames(882), 50u);   // exactly
  EXPECT_EQ(ToneFrames(65535), 1u);  // 0.67 rounds up
  // Frequency 0 has no period, so there are no frames and the result is empty, with no header
  // either.
  EXPECT_EQ(ToneFrames(0), 0u);
  EXPECT_TRUE(ToneWav(0, 1.0L).empty());
  const std::vector<uint8_t> half = ToneWav(441, 0.5L);
  EXPECT_EQ(S16(half, 446 - 4), 16384);  // 16383.5 rounds away from zero
}

class FakePlayer : public TonePlayer {
 public:
  bool Present() const override { return present; }
  bool PlayLooped(const std::filesystem::path& file) override {
    played = file;
    // Measured during the call because the file is gone later. file_size throws if it does not
    // exist yet.
    bytesWhenPlayed = std::filesystem::file_size(file);
    return plays;
  }
  void Stop() override { ++stops; }

  bool present = true;
  bool plays = true;
  std::filesystem::path played;
  uintmax_t bytesWhenPlayed = 0;
  int stops = 0;
};

TEST(CrtTone, SoundWritesAndPlaysATempFileThatNoSoundRemoves) {
  auto player = std::make_shared<FakePlayer>();
  TCrtConsole crt;
  crt.SetTonePlayer(player);
  ASSERT_TRUE(crt.Sound(441));
  const std::filesystem::path first = crt.ToneFileName();
  EXPECT_EQ(player->played, first);
  EXPECT_EQ(player->bytesWhenPlayed, 446u);
  EXPECT_EQ(first.filename().string().substr(0, 3), "CRT");
  EXPECT_TRUE(std::filesystem::exists(first));

  ASSERT_TRUE(crt.Sound(882));  // the running tone is stopped and its file removed
  EXPECT_FALSE(std::filesystem::exists(first));
  const std::filesystem::path second = crt.ToneFileName();
  crt.NoSound();
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_TRUE(crt.ToneFileName().empty());
  // One stop came from the second Sound and one from NoSound.
  EXPECT_EQ(player->stops, 2);

  // With a duration, Sound returns after the tone has ended and its file name has been cleared.
  EXPECT_TRUE(crt.Sound(441, 1));
  EXPECT_TRUE(crt.ToneFileName().empty());
}

TEST(CrtTone, NoDeviceOrFailedPlayLeavesNoFile) {
  TCrtConsole crt;
  EXPECT_FALSE(crt.WaveOutputPresent());
  EXPECT_FALSE(crt.Sound(441));

  auto player = std::make_shared<FakePlayer>();
  crt.SetTonePlayer(player);
  player->present = false;
  EXPECT_FALSE(crt.Sound(441, 10));
  // The device is checked first, so the player is never given a file.
  EXPECT_TRUE(player->played.empty());

  player->present = true;
  player->plays = false;
  EXPECT_FALSE(crt.Sound(441));
  // The file did exist when the player refused it, and Sound removed it afterwards.
  EXPECT_FALSE(std::filesystem::exists(player->played));
  EXPECT_FALSE(crt.Sound(0));
}

}  // namespace
}  // namespace vexil
