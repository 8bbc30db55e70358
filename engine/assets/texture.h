// Texture2D: a decoded PNG image. Pixels are kept in the image's own channel layout (grey,
// grey + alpha, RGB or RGBA, 8 bits a channel; 16-bit images are reduced to 8 bits), rows
// top to bottom, tightly packed.
//
// Decoding walks the PNG chunk list first: signature, every chunk length against the buffer,
// every chunk CRC, IHDR first with sane dimensions, an IDAT before IEND, and IEND present.
// Only then is the image data inflated, so a truncated or corrupted file is reported with the
// offset of the faulty chunk. Images larger than kMaxTextureSide on a side or kMaxTexturePixels
// in all are refused before any pixel memory is allocated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset.h"

namespace lt {

enum class TextureFormat : uint8_t { R8 = 1, RG16 = 2, RGB24 = 3, RGBA32 = 4 };

inline constexpr int kMaxTextureSide = 16384;
inline constexpr int64_t kMaxTexturePixels = int64_t{64} * 1024 * 1024;

class Texture2D : public Asset {
  LT_OBJECT(Texture2D)
 public:
  // Throws AssetError naming `name` and the offset of the fault.
  static Handle<Texture2D> Decode(std::string_view png, std::string name);

  int width() const { return width_; }
  int height() const { return height_; }
  TextureFormat format() const { return format_; }
  int channels() const { return static_cast<int>(format_); }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  // The pixel at (x, y), y from the top, as RGBA (grey spread over RGB; alpha 255 when absent).
  // Out-of-range coordinates throw std::out_of_range.
  uint32_t GetPixelRGBA(int x, int y) const;

 private:
  int width_ = 0;
  int height_ = 0;
  TextureFormat format_ = TextureFormat::RGBA32;
  std::vector<uint8_t> pixels_;
};

}  // namespace lt
