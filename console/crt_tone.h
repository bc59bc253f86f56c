// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console's tone: one period of a stereo sine as a PCM wave file, played looped by the view.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vexil {

// Plays a tone file; the desktop program supplies one, headless use has none.
class TonePlayer {
 public:
  virtual ~TonePlayer() = default;
  virtual bool Present() const = 0;  // a wave output device exists
  virtual bool PlayLooped(const std::filesystem::path& file) = 0;
  virtual void Stop() = 0;
};

inline constexpr uint32_t kToneSampleRate = 44100;

// The frame count of one period: 44100 / hz rounded; 0 for hz 0.
uint32_t ToneFrames(uint16_t hz);
// The whole wave file for one period of hz at volume 0..1: 46 header bytes and 4 bytes a frame,
// left cos, right sin. Empty for hz 0.
std::vector<uint8_t> ToneWav(uint16_t hz, long double volume);

// Writes bytes to a fresh file "CRT…" in the temporary folder (created exclusively) and returns
// its path; empty on failure.
std::filesystem::path WriteTempToneFile(const std::vector<uint8_t>& bytes);

}  // namespace vexil
