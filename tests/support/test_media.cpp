/*
 * Encodes pixels or silence into whole media files held in a string; the image writers hand over
 * their output through a callback that appends to it.
 */
#include "tests/support/test_media.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace lt::test {

std::string PngBytes(int w, int h, int channels, const std::vector<uint8_t>& pixels) {
  std::string out;
  // Rows are tightly packed (stride w * channels), and no length is passed, so `pixels` must hold
  // w * h * channels bytes.
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, w, h, channels, pixels.data(), w * channels);
  return out;
}

std::string JpegBytes(int w, int h, int channels, const std::vector<uint8_t>& pixels) {
  std::string out;
  stbi_write_jpg_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, w, h, channels, pixels.data(), 90);
  return out;
}

std::string SolidPng(int w, int h) {
  return PngBytes(w, h, 4, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0xFF));
}

std::string WavBytes(uint32_t rate, uint16_t channels, uint32_t frames) {
  // Shifts put the low byte first, as RIFF requires, whatever the host's byte order.
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const uint32_t data = frames * channels * 2;
  // The RIFF size leaves out its own first 8 bytes: 4 + 24 + 8 = 36, plus the samples.
  return "RIFF" + u32(36 + data) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(channels) + u32(rate) +
         u32(rate * channels * 2) + u16(static_cast<uint16_t>(channels * 2)) + u16(16) + "data" + u32(data) +
         std::string(data, '\0');
}

}  // namespace lt::test
