// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/crt_tone.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <system_error>

namespace vexil {

namespace {

// Builds the bytes of a looping stereo tone and stores them in a temporary file. ToneFrames turns
// a frequency into the length of one period, ToneWav writes the header and that many frames
// through the little-endian Put helpers, and WriteTempToneFile saves the bytes it is given under a
// random name.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}

// v must fit 16 bits; a volume of at most 1 keeps the peak at 32767.
int16_t Sample(long double v) {
  return static_cast<int16_t>(std::lround(v));
}

}  // namespace

uint32_t ToneFrames(uint16_t hz) {
  if (hz == 0) return 0;
  // 440 Hz gives 100.23, so 100 frames. Even 65535 Hz rounds up to 1 frame, so only hz 0 yields
  // none.
  return static_cast<uint32_t>(std::lround(static_cast<double>(kToneSampleRate) / hz));
}

std::vector<uint8_t> ToneWav(uint16_t hz, long double volume) {
  const uint32_t n = ToneFrames(hz);
  if (n == 0) return {};
  const uint32_t dataLength = 4 * n;
  std::vector<uint8_t> out;
  out.reserve(46 + dataLength);
  PutTag(out, "RIFF");
  // The RIFF length leaves out its own tag and length field: 438 for 100 frames.
  Put32(out, 46 + dataLength - 8);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 18);
  Put16(out, 1);  // PCM
  Put16(out, 2);  // channels
  Put32(out, kToneSampleRate);
  Put32(out, kToneSampleRate * 4);
  Put16(out, 4);   // block align
  Put16(out, 16);  // bits per sample
  Put16(out, 0);   // extra format bytes
  PutTag(out, "data");
  Put32(out, dataLength);
  const long double amplitude = volume * 32767.0L;
  // Running from 1 to n ends on the full turn, so the loop goes on at k = 1 without a doubled
  // sample.
  for (uint32_t k = 1; k <= n; ++k) {
    const long double phase = 2.0L * std::numbers::pi_v<long double> * k / n;
    Put16(out, static_cast<uint16_t>(Sample(std::cos(phase) * amplitude)));
    Put16(out, static_cast<uint16_t>(Sample(std::sin(phase) * amplitude)));
  }
  return out;
}

std::filesystem::path WriteTempToneFile(const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) return {};
  static std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "CRT%08llX.wav",
                  static_cast<unsigned long long>(rng() & 0xFFFFFFFFu));
    const std::filesystem::path path = dir / name;
    // "x": fails when the name exists, so another file is never taken over.
    std::FILE* f = std::fopen(path.string().c_str(), "wbx");
    // Any failure to open, not only a taken name, leads to another try.
    if (f == nullptr) continue;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it can also report
    // buffered data that was not written.
    if (std::fclose(f) == 0 && written) return path;
    std::filesystem::remove(path, ec);
    return {};
  }
  return {};
}

}  // namespace vexil
