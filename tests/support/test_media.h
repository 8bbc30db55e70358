// Small media files built in memory for tests: PNG and JPEG images and PCM WAV clips.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lt::test {

// A PNG of `w` x `h` pixels with `channels` bytes each, rows top to bottom.
std::string PngBytes(int w, int h, int channels, const std::vector<uint8_t>& pixels);
// A PNG of one colour (RGBA, every byte 0xFF).
std::string SolidPng(int w, int h);
// A baseline JPEG of `w` x `h` pixels with `channels` (1 or 3) bytes each, at quality 90.
std::string JpegBytes(int w, int h, int channels, const std::vector<uint8_t>& pixels);
// A 16-bit PCM WAV of silence.
std::string WavBytes(uint32_t rate, uint16_t channels, uint32_t frames);

}  // namespace lt::test
